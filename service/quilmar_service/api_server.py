"""The web API server (patch information, account list, game token) and the small
web host that serves the pages the launcher links to.

Every request is checked against the exact wire format: item order, canonical
percent-encoding, the Base64 line format, the public key's encoding and strict PKCS#7
padding. Faults go to the request's journal record ("errors") and, while "strict" is on
in the data, make the reply an HTTP 400.
"""

from __future__ import annotations

import base64
import copy
import html
import json
import re
import secrets

from . import cipher, framing
from .cipher import FormatError
from .httpbase import BaseHandler, announced_length

FORM_CONTENT_TYPE = "application/x-www-form-urlencoded"
PATCHINFO_QUERY = ["key", "ver", "min", "patch", "str", "plat", "os", "type"]
ACCTLIST_FORM = ["m_id", "m_pw", "server", "u_ck"]
TOKEN_FORMS = {
    "master": (["d_cs", "e_cs", "g_id", "u_ck"], {"d_cs", "e_cs", "g_id", "u_ck"}),
    "game": (["d_cs", "e_cs", "g_id", "g_pw", "u_ck"], {"d_cs", "e_cs", "g_pw", "u_ck"}),
}
SESSION_ID_LENGTH = 40
TOKEN_LENGTH = 40
ABSENT = "$absent"
_DECIMAL = re.compile(r"0|[1-9][0-9]*")
_USER_AGENT = re.compile(r"^Quilmar-Launcher v\.(.+) \((.*); (.*)\)$")


def random_text(length: int) -> str:
    return secrets.token_hex((length + 1) // 2)[:length]


class Request:
    """What one request carried, decoded, plus the faults found in it."""

    def __init__(self, handler: BaseHandler, method: str, body: bytes):
        self.method = method
        self.path, self.query = handler.split_target()
        self.headers = handler.header_list()
        self.header_map = handler.headers
        self.body = body
        self.errors: list[str] = []
        self.notes: list[str] = []
        self.query_items: list[list[str]] = []
        self.form: list[list[str]] = []
        self.decrypted: dict = {}
        self.session_id: str | None = None
        self.session: dict | None = None

    def check_user_agent(self) -> re.Match | None:
        values = self.header_map.get_all("User-Agent") or []
        if len(values) != 1:
            self.errors.append(f"expected one User-Agent header, got {len(values)}")
            return None
        match = _USER_AGENT.match(values[0])
        if not match:
            self.errors.append(f"User-Agent not in the form 'Quilmar-Launcher v.X (OS; version)': {values[0]!r}")
        return match

    def decode_items(self, raw: str | None, expected: list[str], what: str) -> dict | None:
        if raw is None:
            self.errors.append(f"{what} is missing")
            return None
        try:
            items = cipher.split_form(raw)
        except FormatError as exc:
            self.errors.append(f"{what}: {exc}")
            return None
        keys = [key for key, _ in items]
        if keys != expected:
            self.errors.append(f"{what} items {keys} differ from {expected} (names and order)")
        decoded = {}
        target = self.query_items if what == "query" else self.form
        for key, value in items:
            try:
                text = cipher.decode_component(value)
            except FormatError as exc:
                self.errors.append(f"{what} item {key}: {exc}")
                text = None
            target.append([key, text])
            if text is not None and key not in decoded:
                decoded[key] = text
        return decoded

    def check_form_post(self) -> str | None:
        if self.method != "POST":
            self.errors.append(f"expected POST, got {self.method}")
        content_type = self.header_map.get_all("Content-Type") or []
        if content_type != [FORM_CONTENT_TYPE]:
            self.errors.append(f"Content-Type must be {FORM_CONTENT_TYPE!r}, got {content_type}")
        try:
            return self.body.decode("ascii")
        except UnicodeDecodeError:
            self.errors.append("form body is not ASCII")
            return None

    def decrypt(self, key: bytes, name: str, value: str | None, allow_empty: bool = False) -> str | None:
        if value is None:
            return None
        if value == "" and allow_empty:
            self.notes.append(f"{name} is empty")
            self.decrypted[name] = ""
            return ""
        try:
            plain = cipher.decrypt(key, value)
        except FormatError as exc:
            self.errors.append(f"{name} does not decrypt: {exc}")
            return None
        self.decrypted[name] = plain
        return plain


class ApiHandler(BaseHandler):
    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")

    def _handle(self, method: str) -> None:
        request = Request(self, method, self.read_body())
        path = request.path
        token_match = re.fullmatch(r"/launcher/token/([^/]*)/", path)
        if path == "/launcher/patchinfo/":
            kind = "patchinfo"
        elif path == "/launcher/acctlist/":
            kind = "acctlist"
        elif token_match:
            kind = "token"
        else:
            kind = "unknown"
        taken = self.service.switches.take("api", [kind, "*"])
        switch = taken[1] if taken else {}
        data = self.service.data_snapshot()

        issued: dict = {}
        if kind == "patchinfo":
            status, reply, key = self._patchinfo(request, data, switch, issued)
        elif kind == "acctlist":
            status, reply, key = self._acctlist(request, data)
        elif kind == "token":
            status, reply, key = self._token(request, data, token_match.group(1), switch, issued)
        else:
            request.errors.append(f"unknown resource {path}")
            status, reply, key = 404, {"error": "not found"}, None

        if request.errors and data.get("strict", True) and status == 200:
            status, reply = 400, {"errors": request.errors}
        if status == 200 and reply is not None:
            reply = self._apply_switch(reply, switch, key)

        body_override = switch.get("body")
        if isinstance(switch.get("http_status"), int):
            status = switch["http_status"]
        if isinstance(body_override, str):
            body, content_type = body_override.encode("utf-8"), "text/plain"
        else:
            body, content_type = json.dumps(reply).encode("utf-8"), "application/json"

        record = self.service.journal.add({
            "server": "api", "kind": kind, "method": method, "path": path, "query": request.query,
            "query_items": request.query_items, "headers": request.headers,
            "body": request.body.decode("latin-1"), "form": request.form, "decrypted": request.decrypted,
            "session_id": request.session_id, "errors": request.errors, "notes": request.notes,
            "switch": ({"key": taken[0], **switch} if taken else None),
            "status": status, "reply": reply if not isinstance(body_override, str) else body_override,
            "issued": issued,
        })
        if self.wait_as_asked(switch):
            return
        if switch.get("close"):
            self.drop_connection()
            return
        if switch.get("endless_body"):
            self.service.journal.annotate(record, body_sent=self.send_endless_body(200, content_type))
            return
        if framing.send_fault(self, switch, record, status, body, content_type):
            return
        self.send_body(status, body, content_type, **announced_length(switch))

    # --- the three requests ----------------------------------------------------------

    def _patchinfo(self, request: Request, data: dict, switch: dict, issued: dict):
        if request.method != "GET":
            request.errors.append(f"expected GET, got {request.method}")
        if request.body:
            request.errors.append("patch information request carries a body")
        agent = request.check_user_agent()
        items = request.decode_items(request.query, PATCHINFO_QUERY, "query")
        client_key = None
        if items is not None:
            for name in ("ver", "min", "patch"):
                if name in items and not _DECIMAL.fullmatch(items[name]):
                    request.errors.append(f"query item {name} is not a decimal number: {items[name]!r}")
            if items.get("type") != "standard":
                request.errors.append(f"query item type must be 'standard', got {items.get('type')!r}")
            if "key" in items:
                try:
                    der = cipher.parse_b64_lines(items["key"])
                    client_key = cipher.load_client_public_key(der)
                    request.decrypted["key_der_hex"] = der.hex()
                except FormatError as exc:
                    request.errors.append(f"query item key: {exc}")
            if agent and all(n in items for n in PATCHINFO_QUERY):
                expected = (f"Quilmar-Launcher v.{items['ver']}.{items['min']}.{items['patch']}{items['str']}"
                            f" ({items['plat']}; {items['os']})")
                actual = request.header_map.get("User-Agent")
                if actual != expected:
                    request.errors.append(f"User-Agent {actual!r} does not match the query ({expected!r})")

        reply = {"version": data.get("reply_version", 5), "status": 0, "patchinfo": {}}
        info = reply["patchinfo"]
        key = None
        if client_key is not None:
            server_key = cipher.new_key_pair()
            key = cipher.derive_session_key(server_key, client_key)
            length = switch.get("session_id_length", SESSION_ID_LENGTH)
            session_id = random_text(length)
            self.service.add_session(session_id, key)
            request.session_id = session_id
            issued["session_id"] = session_id
            issued["session_key_hex"] = key.hex()
            info["session"] = {
                "sessionkey": cipher.b64_lines(cipher.public_der(server_key)),
                "sessionid": cipher.encrypt(key, session_id),
            }
        for name in ("servers", "notice", "clientversion"):
            if name in data:
                info[name] = copy.deepcopy(data[name])
        if switch.get("omit_session"):
            info.pop("session", None)
        return 200, reply, key

    def _session_from_query(self, request: Request):
        items = request.decode_items(request.query, ["sess"], "query")
        if not items or "sess" not in items:
            return None
        request.session_id = items["sess"]
        session = self.service.get_session(items["sess"])
        if session is None:
            request.notes.append("unknown session")
        request.session = session
        return session

    def _acctlist(self, request: Request, data: dict):
        request.check_user_agent()
        body = request.check_form_post()
        session = self._session_from_query(request)
        form = request.decode_items(body, ACCTLIST_FORM, "form") if body is not None else None
        version = data.get("reply_version", 5)
        if session is None:
            return 200, {"version": version, "status": data.get("unknown_session_status", 7)}, None
        key = session["key"]
        form = form or {}
        password = request.decrypt(key, "m_pw", form.get("m_pw"))
        install_id = request.decrypt(key, "u_ck", form.get("u_ck"))
        if install_id is not None and not cipher.is_install_id(install_id):
            request.errors.append(f"u_ck is not an install id with braces: {install_id!r}")
        if not form.get("m_id"):
            request.errors.append("m_id is empty")
        if not form.get("server"):
            request.errors.append("server is empty")
        master = self.service.find_master(form.get("m_id"), password)
        if master is None:
            request.notes.append("login refused")
            return 200, {"version": version, "status": data.get("login_failure_status", 4)}, key
        self.service.set_session_master(request.session_id, master["mid"])
        return 200, {"version": version, "status": 0, "accountinfo": self._accountinfo(master, key)}, key

    @staticmethod
    def _accountinfo(master: dict, key: bytes) -> dict:
        accounts, characters = [], []
        for account in master.get("gameaccounts", []):
            accounts.append({
                "aid": account["aid"],
                "uid": cipher.encrypt(key, account["uid"]),
                "level": account.get("level", 0),
                "state": account.get("state", 0),
                "count": account.get("count", len(account.get("characters", []))),
                "sex": account.get("sex", "M"),
                "online": account.get("online", False),
            })
            for character in account.get("characters", []):
                entry = {"aid": account["aid"]}
                for name, value in character.items():
                    entry[name] = (base64.b64encode(value.encode("utf-8")).decode("ascii")
                                   if name == "name" else value)
                characters.append(entry)
        return {
            "mid": master["mid"], "email": master["email"], "displayname": master["displayname"],
            "gameaccounts": accounts, "characters": characters,
        }

    def _token(self, request: Request, data: dict, mode: str, switch: dict, issued: dict):
        request.check_user_agent()
        body = request.check_form_post()
        version = data.get("reply_version", 5)
        if mode not in TOKEN_FORMS:
            request.errors.append(f"unknown token mode {mode!r}")
            return 404, {"error": "unknown mode"}, None
        session = self._session_from_query(request)
        expected, encrypted = TOKEN_FORMS[mode]
        form = (request.decode_items(body, expected, "form") if body is not None else None) or {}
        if session is None:
            return 200, {"version": version, "status": data.get("unknown_session_status", 7)}, None
        key = session["key"]
        values = {}
        for name in expected:
            if name in encrypted:
                values[name] = request.decrypt(key, name, form.get(name), allow_empty=name in ("d_cs", "e_cs"))
            else:
                values[name] = form.get(name)
        fingerprints = {}
        for name in ("d_cs", "e_cs"):
            if values.get(name):
                try:
                    fingerprints[name] = cipher.parse_fingerprint(values[name])
                except FormatError as exc:
                    request.errors.append(f"{name}: {exc}")
        request.decrypted["fingerprints"] = fingerprints
        if values.get("u_ck") is not None and not cipher.is_install_id(values["u_ck"]):
            request.errors.append(f"u_ck is not an install id with braces: {values['u_ck']!r}")

        if mode == "master":
            account = self.service.find_master_game_account(session.get("master"), values.get("g_id"))
        else:
            account = self.service.find_guest_account(values.get("g_id"), values.get("g_pw"))
        if account is None:
            request.notes.append("game account refused")
            return 200, {"version": version, "status": data.get("token_failure_status", 4)}, key
        if account.get("state", 0) != 0:
            request.notes.append("game account may not play")
            return 200, {"version": version, "status": data.get("token_state_status", 5)}, key
        if "token_length" in switch:
            token = random_text(switch["token_length"])
        else:
            token = account.get("token") or random_text(TOKEN_LENGTH)
        issued.update({"uid": account["uid"], "token": token})
        return 200, {"version": version, "status": 0, "tokeninfo": {
            "uid": cipher.encrypt(key, account["uid"]), "token": cipher.encrypt(key, token)}}, key

    # --- switches on the reply -------------------------------------------------------

    @staticmethod
    def _apply_switch(reply: dict, switch: dict, key: bytes | None) -> dict:
        settings = dict(switch.get("set", {}))
        for name in ("status", "version"):
            if name in switch:
                settings[name] = switch[name]
        if switch.get("drop_member"):
            for member in ("patchinfo", "accountinfo", "tokeninfo"):
                reply.pop(member, None)
        for dotted, value in settings.items():
            parts = dotted.split(".")
            node = reply
            for part in parts[:-1]:
                if not isinstance(node.get(part), dict):
                    node[part] = {}
                node = node[part]
            if value == ABSENT:
                node.pop(parts[-1], None)
            elif isinstance(value, dict) and set(value) == {"$encrypt"}:
                node[parts[-1]] = cipher.encrypt(key, value["$encrypt"]) if key else ""
            else:
                node[parts[-1]] = value
        return reply


class WebHandler(BaseHandler):
    """The service's pages: only records what was opened and shows a stub page."""

    def do_GET(self):
        path, query = self.split_target()
        known = (re.fullmatch(r"/launcher/link/[A-Za-z0-9_-]+/?", path)
                 or path in ("/account/view/", "/character/view/"))
        taken = self.service.switches.take("api", ["web", "*"])
        switch = taken[1] if taken else {}
        status = 200 if known else 404
        if isinstance(switch.get("http_status"), int):
            status = switch["http_status"]
        self.service.journal.add({
            "server": "web", "kind": "page", "method": "GET", "path": path, "query": query,
            "headers": self.header_list(), "status": status,
            "switch": ({"key": taken[0], **switch} if taken else None), "errors": [],
        })
        title = html.escape(path)
        body = (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{title}</title></head>"
                f"<body><h1>Quilmar local service</h1><p>{title}</p></body></html>\n").encode("utf-8")
        self.send_body(status, body, "text/html; charset=utf-8")
