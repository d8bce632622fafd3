"""The launcher's side of the web API, written for these tests from the wire format:
builds the three requests and reads their replies."""

from __future__ import annotations

import hashlib
import json
import uuid

from quilmar_service import cipher

USER_AGENT = "Quilmar-Launcher v.5.0.10 (Linux; Debian 12)"
FORM = "application/x-www-form-urlencoded"


def encode_items(items: list[tuple[str, str]]) -> str:
    return "&".join(f"{key}={cipher.percent_encode(value)}" for key, value in items)


class LauncherSession:
    def __init__(self, service):
        self.service = service
        self.key_pair = cipher.new_key_pair()
        self.session_key: bytes | None = None
        self.session_id: str | None = None
        self.install_id = "{" + str(uuid.uuid4()) + "}"

    def public_key_text(self) -> str:
        return cipher.b64_lines(cipher.public_der(self.key_pair))

    def patchinfo_query(self, **overrides) -> str:
        items = [("key", self.public_key_text()), ("ver", "5"), ("min", "0"), ("patch", "10"), ("str", ""),
                 ("plat", "Linux"), ("os", "Debian 12"), ("type", "standard")]
        items = [(k, overrides.get(k, v)) for k, v in items]
        return encode_items(items)

    def request(self, method: str, target: str, body: str | None = None, headers: dict | None = None):
        connection = self.service.connection("api")
        try:
            all_headers = {"User-Agent": USER_AGENT}
            if body is not None:
                all_headers["Content-Type"] = FORM
            all_headers.update(headers or {})
            connection.request(method, target, body=body.encode("latin-1") if body is not None else None,
                               headers=all_headers)
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def patchinfo(self, query: str | None = None):
        status, body = self.request("GET", "/launcher/patchinfo/?" + (query or self.patchinfo_query()))
        reply = json.loads(body) if status == 200 else None
        if reply and "patchinfo" in reply and "session" in reply["patchinfo"]:
            from cryptography.hazmat.primitives import serialization
            session = reply["patchinfo"]["session"]
            server_key = serialization.load_der_public_key(cipher.parse_b64_lines(session["sessionkey"]))
            self.session_key = hashlib.sha256(self.key_pair.exchange(cipher.ec.ECDH(), server_key)).digest()
            self.session_id = cipher.decrypt(self.session_key, session["sessionid"])
        return status, reply

    def enc(self, text: str) -> str:
        return cipher.encrypt(self.session_key, text)

    def acctlist(self, email: str, password: str, server: str = "Quilmar", form: str | None = None):
        body = form if form is not None else encode_items(
            [("m_id", email), ("m_pw", self.enc(password)), ("server", server), ("u_ck", self.enc(self.install_id))])
        status, raw = self.request("POST", "/launcher/acctlist/?sess=" + cipher.percent_encode(self.session_id or ""),
                                   body)
        return status, (json.loads(raw) if status == 200 else raw)

    def token_form(self, mode: str, g_id: str, password: str | None = None) -> str:
        items = {"d_cs": self.enc(cipher.fingerprint_of(b"custom")), "e_cs": self.enc(cipher.fingerprint_of(b"exe")),
                 "u_ck": self.enc(self.install_id)}
        items["g_id"] = self.enc(g_id) if mode == "master" else g_id
        if mode == "game":
            items["g_pw"] = self.enc(password)
        return encode_items(sorted(items.items()))

    def token(self, mode: str, form: str):
        status, raw = self.request("POST", f"/launcher/token/{mode}/?sess=" + cipher.percent_encode(self.session_id),
                                   form)
        return status, (json.loads(raw) if status == 200 else raw)

    def dec(self, text: str) -> str:
        return cipher.decrypt(self.session_key, text)
