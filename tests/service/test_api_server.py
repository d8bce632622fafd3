"""The web API server: the three requests end to end, what it refuses, the switches and
the journal."""

import base64
import json
import threading
import time

import pytest

from conftest import MUST_HAPPEN_WITHIN, read_counted
from launcher_client import USER_AGENT, LauncherSession, encode_items
from quilmar_service import cipher

ALPHA = ("alpha@example.test", "alpha-pass")


@pytest.fixture
def session(fresh):
    launcher = LauncherSession(fresh)
    return launcher


def logged_in(session):
    assert session.patchinfo()[0] == 200
    status, reply = session.acctlist(*ALPHA)
    assert (status, reply["status"]) == (200, 0), reply
    return reply


def test_patch_information_installs_a_session(fresh, session):
    status, reply = session.patchinfo()
    assert status == 200
    assert (reply["version"], reply["status"]) == (5, 0)
    assert len(session.session_id) == 40
    data = fresh.ok("get_data")["data"]
    info = reply["patchinfo"]
    assert info["servers"] == data["servers"]
    assert info["notice"] == data["notice"]
    assert info["clientversion"] == data["clientversion"]
    record = fresh.journal("api")[-1]
    assert record["errors"] == []
    assert record["issued"]["session_id"] == session.session_id
    assert [item[0] for item in record["query_items"]] == ["key", "ver", "min", "patch", "str", "plat", "os", "type"]


def test_account_list_of_alpha(fresh, session):
    reply = logged_in(session)
    info = reply["accountinfo"]
    assert (info["mid"], info["email"], info["displayname"]) == (1001, "alpha@example.test", "Alpha")
    assert [session.dec(a["uid"]) for a in info["gameaccounts"]] == ["alpha01", "alpha02"]
    assert [a["state"] for a in info["gameaccounts"]] == [0, 7]
    assert [base64.b64decode(c["name"]).decode() for c in info["characters"]] == ["Aldric", "Élodie"]
    assert all(c["aid"] == 2000001 for c in info["characters"])
    record = fresh.journal("api")[-1]
    assert record["kind"] == "acctlist"
    assert record["decrypted"] == {"m_pw": "alpha-pass", "u_ck": session.install_id}
    assert record["form"][0] == ["m_id", "alpha@example.test"]


def test_master_token(fresh, session):
    logged_in(session)
    status, reply = session.token("master", session.token_form("master", "02000001alpha01"))
    assert (status, reply["status"]) == (200, 0), reply
    token = session.dec(reply["tokeninfo"]["token"])
    assert session.dec(reply["tokeninfo"]["uid"]) == "alpha01"
    assert len(token) == 40
    record = fresh.journal("api")[-1]
    assert record["issued"] == {"uid": "alpha01", "token": token}
    assert record["decrypted"]["g_id"] == "02000001alpha01"
    assert record["decrypted"]["fingerprints"]["d_cs"]["size"] == len(b"custom")


def test_guest_token(fresh, session):
    assert session.patchinfo()[0] == 200
    status, reply = session.token("game", session.token_form("game", "beta01", "beta01-pass"))
    assert (status, reply["status"]) == (200, 0), reply
    assert session.dec(reply["tokeninfo"]["uid"]) == "beta01"
    assert fresh.journal("api")[-1]["decrypted"]["g_pw"] == "beta01-pass"


def test_empty_fingerprints_of_missing_files_are_accepted(fresh, session):
    logged_in(session)
    form = encode_items([("d_cs", ""), ("e_cs", ""), ("g_id", session.enc("02000001alpha01")),
                         ("u_ck", session.enc(session.install_id))])
    status, reply = session.token("master", form)
    assert (status, reply["status"]) == (200, 0)
    assert "d_cs is empty" in fresh.journal("api")[-1]["notes"]


@pytest.mark.parametrize("action, expected", [
    ("bad password", 4), ("unknown session", 7), ("banned account", 5), ("other master's account", 4),
    ("guest with wrong password", 4), ("master token without login", 4),
])
def test_refusals_answer_with_a_status(fresh, session, action, expected):
    if action == "bad password":
        session.patchinfo()
        status, reply = session.acctlist("alpha@example.test", "wrong")
    elif action == "unknown session":
        session.patchinfo()
        session.session_id = "f" * 40
        status, reply = session.acctlist(*ALPHA)
    elif action == "banned account":
        logged_in(session)
        status, reply = session.token("master", session.token_form("master", "02000002alpha02"))
    elif action == "other master's account":
        logged_in(session)
        status, reply = session.token("master", session.token_form("master", "02000003beta01"))
    elif action == "guest with wrong password":
        session.patchinfo()
        status, reply = session.token("game", session.token_form("game", "beta01", "nope"))
    else:
        session.patchinfo()
        status, reply = session.token("master", session.token_form("master", "02000001alpha01"))
    assert status == 200
    assert reply == {"version": 5, "status": expected}


def _swap_first_two(query):
    items = query.split("&")
    items[0], items[1] = items[1], items[0]
    return "&".join(items)


def _patchinfo_with(session, kind):
    query = session.patchinfo_query()
    if kind == "order":
        return session.request("GET", "/launcher/patchinfo/?" + _swap_first_two(query))
    if kind == "lower-case hex":
        return session.request("GET", "/launcher/patchinfo/?" + query.replace("%0A", "%0a", 1))
    if kind == "plus sign":
        return session.request("GET", "/launcher/patchinfo/?" + query.replace("%0A", "+", 1))
    if kind == "no closing line break":
        return session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query(
            key=session.public_key_text().rstrip("\n")))
    if kind == "compressed key":
        from cryptography.hazmat.primitives import serialization
        point = session.key_pair.public_key().public_bytes(serialization.Encoding.X962,
                                                           serialization.PublicFormat.CompressedPoint)
        header = bytes.fromhex("3039301306072a8648ce3d020106082a8648ce3d030107032200")
        return session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query(
            key=cipher.b64_lines(header + point)))
    if kind == "agent mismatch":
        return session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query(patch="11"))
    if kind == "type":
        return session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query(type="beta"))
    if kind == "leading zero":
        return session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query(min="00"))
    raise AssertionError(kind)


@pytest.mark.parametrize("kind, error", [
    ("order", "differ from"),
    ("lower-case hex", "not canonically percent-encoded"),
    ("plus sign", "not canonically percent-encoded"),
    ("no closing line break", "does not end with a line break"),
    ("compressed key", "named-curve uncompressed"),
    ("agent mismatch", "does not match the query"),
    ("type", "must be 'standard'"),
    ("leading zero", "not a decimal number"),
])
def test_patch_information_format_faults_are_refused(fresh, session, kind, error):
    status, body = _patchinfo_with(session, kind)
    assert status == 400
    errors = fresh.journal("api")[-1]["errors"]
    assert any(error in e for e in errors), errors
    assert json.loads(body)["errors"] == errors


def _bad_padding(session, text):
    iv = bytes(16)
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    encryptor = Cipher(algorithms.AES(session.session_key), modes.CBC(iv)).encryptor()
    raw = encryptor.update(text + bytes([3, 3, 4])) + encryptor.finalize()
    return cipher.b64_lines(iv + raw)


@pytest.mark.parametrize("kind, error", [
    ("bad padding", "m_pw does not decrypt: bad padding bytes"),
    ("form order", "differ from"),
    ("content type", "Content-Type must be"),
    ("install id without braces", "u_ck is not an install id"),
    ("plain password", "m_pw does not decrypt"),
])
def test_account_list_format_faults_are_refused(fresh, session, kind, error):
    session.patchinfo()
    items = [("m_id", ALPHA[0]), ("m_pw", session.enc(ALPHA[1])), ("server", "Quilmar"),
             ("u_ck", session.enc(session.install_id))]
    headers = None
    if kind == "bad padding":
        items[1] = ("m_pw", _bad_padding(session, b"alpha-pass-xx"))
    elif kind == "form order":
        items[1], items[2] = items[2], items[1]
    elif kind == "content type":
        headers = {"Content-Type": "application/json"}
    elif kind == "install id without braces":
        items[3] = ("u_ck", session.enc(session.install_id.strip("{}")))
    elif kind == "plain password":
        items[1] = ("m_pw", ALPHA[1])
    target = "/launcher/acctlist/?sess=" + session.session_id
    status, _ = session.request("POST", target, encode_items(items), headers=headers)
    assert status == 400
    errors = fresh.journal("api")[-1]["errors"]
    assert any(error in e for e in errors), errors


@pytest.mark.parametrize("kind, error", [
    ("order", "differ from"),
    ("plain guest password", "g_pw does not decrypt"),
    ("bad fingerprint", "d_cs: fingerprint"),
    ("unknown mode", "unknown token mode"),
])
def test_token_format_faults_are_refused(fresh, session, kind, error):
    session.patchinfo()
    mode = "game"
    items = dict(d_cs=session.enc(cipher.fingerprint_of(b"c")), e_cs=session.enc(cipher.fingerprint_of(b"e")),
                 g_id="beta01", g_pw=session.enc("beta01-pass"), u_ck=session.enc(session.install_id))
    ordered = sorted(items.items())
    if kind == "order":
        ordered = list(reversed(ordered))
    elif kind == "plain guest password":
        ordered = sorted({**items, "g_pw": "beta01-pass"}.items())
    elif kind == "bad fingerprint":
        ordered = sorted({**items, "d_cs": session.enc("02:00")}.items())
    elif kind == "unknown mode":
        mode = "admin"
    status, _ = session.token(mode, encode_items(ordered))
    assert status in (400, 404)
    errors = fresh.journal("api")[-1]["errors"]
    assert any(error in e for e in errors), errors


def test_lenient_mode_answers_despite_faults(fresh, session):
    fresh.ok("set_data", data={"strict": False})
    try:
        status, reply = _patchinfo_with(session, "type")
        assert status == 200
        assert fresh.journal("api")[-1]["errors"]
    finally:
        fresh.ok("set_data", data={"strict": True})


@pytest.mark.parametrize("switch, check", [
    ({"status": 3}, lambda r: r["status"] == 3 and "patchinfo" in r),
    ({"version": 6, "status": "$absent"}, lambda r: r["version"] == 6 and "status" not in r),
    ({"version": 5.0}, lambda r: isinstance(r["version"], float)),
    ({"version": 4}, lambda r: (r["version"], r["status"]) == (4, 0)),
    ({"omit_session": True}, lambda r: "session" not in r["patchinfo"] and "servers" in r["patchinfo"]),
    ({"drop_member": True}, lambda r: r == {"version": 5, "status": 0}),
    ({"set": {"patchinfo.clientversion.launcher_ver": "5.0.11", "patchinfo.notice": "$absent"}},
     lambda r: r["patchinfo"]["clientversion"]["launcher_ver"] == "5.0.11" and "notice" not in r["patchinfo"]),
], ids=["status", "newer version without status", "float version", "older version", "no session",
        "no member", "set and remove members"])
def test_reply_switches_on_patch_information(fresh, session, switch, check):
    fresh.ok("set_switch", server="api", key="patchinfo", switch=switch)
    status, body = session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query())
    assert status == 200
    assert check(json.loads(body))


def test_session_id_of_39_characters(fresh, session):
    fresh.ok("set_switch", server="api", key="patchinfo", switch={"session_id_length": 39})
    session.patchinfo()
    assert len(session.session_id) == 39


def test_http_error_keeps_a_json_body(fresh, session):
    fresh.ok("set_switch", server="api", key="patchinfo", switch={"http_status": 500})
    status, body = session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query())
    assert status == 500
    assert json.loads(body)["status"] == 0


def test_body_that_is_not_json(fresh, session):
    fresh.ok("set_switch", server="api", key="*", switch={"body": "<html>maintenance</html>", "times": 1})
    first = session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query())
    second = session.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query())
    assert first == (200, b"<html>maintenance</html>")
    assert json.loads(second[1])["status"] == 0
    switched = [record["switch"] is not None for record in fresh.journal("api")]
    assert switched == [True, False]


def test_token_switches(fresh, session):
    logged_in(session)
    fresh.ok("set_switch", server="api", key="token",
             switch={"token_length": 39, "set": {"tokeninfo.uid": {"$encrypt": "ab!"}}})
    _, reply = session.token("master", session.token_form("master", "02000001alpha01"))
    assert len(session.dec(reply["tokeninfo"]["token"])) == 39
    assert session.dec(reply["tokeninfo"]["uid"]) == "ab!"


def test_delay_switch(fresh, session):
    fresh.ok("set_switch", server="api", key="patchinfo", switch={"delay_ms": 300})
    started = time.monotonic()
    assert session.patchinfo()[0] == 200
    assert time.monotonic() - started >= 0.3


@pytest.mark.parametrize("switch", [{"hang": True}, {"close": True}], ids=["hang released", "close"])
def test_no_reply_switches(fresh, session, switch):
    fresh.ok("set_switch", server="api", key="patchinfo", switch=switch)
    outcome = {}

    def fetch():
        try:
            outcome["result"] = session.patchinfo()
        except OSError as exc:
            outcome["error"] = exc

    thread = threading.Thread(target=fetch)
    thread.start()
    if "hang" in switch:
        deadline = time.monotonic() + MUST_HAPPEN_WITHIN
        while not fresh.journal("api") and time.monotonic() < deadline:
            time.sleep(0.02)
        thread.join(timeout=0.5)
        assert thread.is_alive(), "a hung request must not be answered"
        fresh.ok("release_waits")
    thread.join(timeout=MUST_HAPPEN_WITHIN)
    assert not thread.is_alive()
    assert "result" not in outcome and isinstance(outcome.get("error"), OSError)


def test_web_pages(fresh):
    assert fresh.get("web", "/launcher/link/faq")[0] == 200
    assert fresh.get("web", "/account/view/?id=2000001")[0] == 200
    assert fresh.get("web", "/secret")[0] == 404
    records = fresh.journal("web")
    assert [(r["path"], r["query"], r["status"]) for r in records] == [
        ("/launcher/link/faq", None, 200), ("/account/view/", "id=2000001", 200), ("/secret", None, 404)]


@pytest.mark.parametrize("switch, endless", [
    ({"endless_body": True}, True),
    ({"content_length": 1 << 40, "hang_ms": 200}, False),
], ids=["endless body", "content length above the body"])
def test_oversized_reply_switches(fresh, session, switch, endless):
    fresh.ok("set_switch", server="api", key="patchinfo", switch={**switch, "times": 1})
    connection = fresh.connection("api")
    try:
        connection.request("GET", "/launcher/patchinfo/?" + session.patchinfo_query(),
                           headers={"User-Agent": USER_AGENT})
        response = connection.getresponse()
        assert response.status == 200
        if endless:
            assert response.getheader("Transfer-Encoding") == "chunked"
            assert read_counted(response, 16 << 20, MUST_HAPPEN_WITHIN) == (16 << 20, None), "the body keeps coming"
        else:
            assert response.getheader("Content-Length") == str(1 << 40)
            received, _ = read_counted(response, 1 << 40, MUST_HAPPEN_WITHIN)
            assert 0 < received < 1 << 20, "the reply itself, then the connection ends"
    finally:
        connection.close()
    assert session.patchinfo()[0] == 200, "the next request is answered as usual"
