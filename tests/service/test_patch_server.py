"""The patch server: TLS for 127.0.0.1 and localhost, the resources, the switches and the
journal."""

import base64
import hashlib
import http.client
import json
import socket
import ssl
import subprocess
import threading
import time
import zlib
from pathlib import Path

import pytest
from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric import ed25519

from conftest import HELD_PAST_THE_BOUND, MUST_HAPPEN_WITHIN, SERVICE_DIR, read_counted

BLOCK = 4096
DAT = b"launcher executable bytes" * 100
PUBLIC_KEY = ed25519.Ed25519PublicKey.from_public_bytes(
    bytes.fromhex((SERVICE_DIR / "demo_keys" / "launcher_signing_ed25519.pub.hex").read_text().strip()))


@pytest.fixture(scope="module")
def patch(shared_service, tmp_path_factory):
    source = tmp_path_factory.mktemp("patch-source")
    (source / "gamedata").mkdir()
    (source / "gamedata" / "data.qzp").write_bytes(bytes(range(256)) * 64)  # 16384 bytes, 4 distinct blocks
    for index in range(4):
        (source / "gamedata" / f"part{index}.bin").write_bytes(bytes([index]) * BLOCK)
    summary = shared_service.ok("build_patchdb", source=str(source), target="client", block_size=BLOCK,
                                version="p-1")
    shared_service.ok("place_launcher", version="5.0.11", content_base64=base64.b64encode(DAT).decode())
    document = json.loads(Path(summary["database"]).read_text())
    blocks = [b for entry in document["patchdb"]["files"] for b in entry["blocks"]]
    return {"summary": summary, "blocks": blocks, "document": document}


def block_path(block_id):
    return f"/blocks/{block_id[0:2]}/{block_id[2:4]}/{block_id}.qpbdata"


@pytest.mark.parametrize("host", ["127.0.0.1", "localhost"])
def test_certificate_is_trusted_through_the_ca_for_both_names(fresh, patch, host):
    connection = fresh.connection("patch", host=host)
    connection.request("GET", "/client.qpdb", headers={"User-Agent": "t"})
    assert connection.getresponse().status == 200
    connection.close()


def test_certificate_is_refused_without_the_ca(fresh, patch):
    name, port = fresh.info["patch_url"].removeprefix("https://").split(":")
    connection = http.client.HTTPSConnection(name, int(port), context=ssl.create_default_context(),
                                             timeout=MUST_HAPPEN_WITHIN)
    with pytest.raises(ssl.SSLCertVerificationError):
        connection.request("GET", "/client.qpdb")
    connection.close()


def test_openssl_verifies_the_chain_and_the_names(fresh):
    folder = Path(fresh.info["ca_file"]).parent
    result = subprocess.run(["openssl", "verify", "-CAfile", str(folder / "ca.pem"), str(folder / "server.pem")],
                            capture_output=True, text=True, timeout=MUST_HAPPEN_WITHIN)
    assert result.returncode == 0, result.stderr
    cert = x509.load_pem_x509_certificate((folder / "server.pem").read_bytes())
    names = cert.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
    assert [str(ip) for ip in names.get_values_for_type(x509.IPAddress)] == ["127.0.0.1"]
    # The last name is the servers' behind the service's proxy.
    assert names.get_values_for_type(x509.DNSName) == ["localhost", "patch.quilmar.invalid"]


def test_serves_database_and_blocks_with_content_length(fresh, patch):
    connection = fresh.connection("patch")
    # Two requests on one connection: HTTP/1.1 keep-alive with Content-Length.
    connection.request("GET", "/client.qpdb", headers={"User-Agent": "t"})
    response = connection.getresponse()
    body = response.read()
    assert response.version == 11
    assert int(response.getheader("Content-Length")) == len(body)
    assert json.loads(body) == patch["document"]
    block_id = patch["blocks"][0]
    connection.request("GET", block_path(block_id), headers={"User-Agent": "t"})
    block = connection.getresponse().read()
    assert hashlib.sha1(block).hexdigest() == block_id
    connection.close()


@pytest.mark.parametrize("target", [
    "/blocks/../client.qpdb", "/blocks/%2e%2e/client.qpdb", "/../../etc/passwd", "/blocks/ab/cd/ABCD.qpbdata",
    "/launcherdata/quilmar-launcher-5.0.12.dat", "/other.qpdb", "/",
])
def test_unknown_or_escaping_paths_are_not_found(fresh, patch, target):
    assert fresh.get("patch", target)[0] == 404


def test_journal_records_method_path_query_and_headers(fresh, patch):
    fresh.get("patch", "/client.qpdb?x=1", headers={"User-Agent": "Quilmar-Launcher v.5.0.10 (Linux; J)"})
    fresh.get("patch", "/client.qpdb", headers={})
    first, second = fresh.journal("patch")
    assert (first["method"], first["path"], first["query"], first["kind"]) == ("GET", "/client.qpdb", "x=1", "db")
    assert ["User-Agent", "Quilmar-Launcher v.5.0.10 (Linux; J)"] in first["headers"]
    assert first["errors"] == []
    assert second["errors"] == ["request must carry exactly one User-Agent header"]


@pytest.mark.parametrize("key, switch, statuses", [
    ("/client.qpdb", {"fail": 404, "times": 2}, [404, 404, 200]),
    ("db", {"fail": 500}, [500, 500, 500]),
    ("*", {"fail": 503, "times": 1}, [503, 200, 200]),
    ("db", {"fail": 404, "skip": 2}, [200, 200, 404, 404]),
    ("*", {"fail": 503, "skip": 1, "times": 1}, [200, 503, 200]),
], ids=["exact path twice", "kind always", "anything once", "after two untouched", "once after one untouched"])
def test_fail_switch(fresh, patch, key, switch, statuses):
    fresh.ok("set_switch", server="patch", key=key, switch=switch)
    assert [fresh.get("patch", "/client.qpdb")[0] for _ in statuses] == statuses


def test_corrupt_block_switch_counts_down(fresh, patch):
    block_id = patch["blocks"][1]
    fresh.ok("set_switch", server="patch", key="block", switch={"corrupt": True, "times": 1})
    first = fresh.get("patch", block_path(block_id))[1]
    second = fresh.get("patch", block_path(block_id))[1]
    assert len(first) == len(second) == BLOCK
    assert hashlib.sha1(first).hexdigest() != block_id
    assert hashlib.sha1(second).hexdigest() == block_id


def test_close_mid_body_gives_an_incomplete_read(fresh, patch):
    fresh.ok("set_switch", server="patch", key="/client.qpdb", switch={"close_mid_body": True})
    with pytest.raises(http.client.IncompleteRead):
        fresh.get("patch", "/client.qpdb")


def test_delay_switch(fresh, patch):
    fresh.ok("set_switch", server="patch", key="db", switch={"delay_ms": 400})
    started = time.monotonic()
    assert fresh.get("patch", "/client.qpdb")[0] == 200
    assert time.monotonic() - started >= 0.4


def test_hang_ends_when_waits_are_released(fresh, patch):
    fresh.ok("set_switch", server="patch", key="db", switch={"hang": True})
    outcome = {}

    def fetch():
        try:
            outcome["result"] = fresh.get("patch", "/client.qpdb")
        except (http.client.HTTPException, OSError) as exc:
            outcome["error"] = exc

    thread = threading.Thread(target=fetch)
    thread.start()
    deadline = time.monotonic() + MUST_HAPPEN_WITHIN
    while not fresh.journal("patch") and time.monotonic() < deadline:
        time.sleep(0.02)
    time.sleep(0.2)
    assert thread.is_alive(), "a hung request must not be answered"
    fresh.ok("release_waits")
    thread.join(timeout=MUST_HAPPEN_WITHIN)
    assert not thread.is_alive()
    assert isinstance(outcome.get("error"), (http.client.RemoteDisconnected, ConnectionError, socket.error))


def test_a_release_ends_a_wait_that_begins_only_after_it(tmp_path, monkeypatch):
    # A test releases a request once the journal shows it; the server thread may reach its wait
    # only later. Here it always does: the wait is held back until the release is out.
    from quilmar_service import httpbase
    from quilmar_service.service import Service

    released = threading.Event()
    wait = httpbase.BaseHandler.wait

    def late_wait(handler, seconds):
        released.wait(MUST_HAPPEN_WITHIN)
        wait(handler, seconds)

    monkeypatch.setattr(httpbase.BaseHandler, "wait", late_wait)
    service = Service(tmp_path / "svc")
    service.start()
    try:
        service.switches.set("patch", "db", {"delay_ms": int(httpbase.MAX_WAIT_SECONDS * 1000)})
        host, port = service.announcement()["patch_url"].removeprefix("https://").split(":")
        tls = ssl.create_default_context(cafile=service.pki["ca_file"])
        outcome = {}

        def fetch():
            connection = http.client.HTTPSConnection(host, int(port), context=tls, timeout=MUST_HAPPEN_WITHIN)
            try:
                connection.request("GET", "/client.qpdb", headers={"User-Agent": "test"})
                outcome["status"] = connection.getresponse().status
            except (http.client.HTTPException, OSError) as exc:
                outcome["error"] = exc
            finally:
                connection.close()

        thread = threading.Thread(target=fetch)
        thread.start()
        deadline = time.monotonic() + MUST_HAPPEN_WITHIN
        while not service.journal.entries("patch") and time.monotonic() < deadline:
            time.sleep(0.02)
        assert service.journal.entries("patch"), "the request never came in"
        service.release_waits()
        released.set()
        thread.join(timeout=MUST_HAPPEN_WITHIN)
        assert not thread.is_alive(), "the release was lost"
        assert outcome == {"status": 404}
    finally:
        released.set()
        service.stop()


def test_a_hang_without_its_length_outlasts_ten_times_the_tests_bound():
    from quilmar_service.httpbase import DEFAULT_HOLD_MS

    assert DEFAULT_HOLD_MS >= HELD_PAST_THE_BOUND * 1000


def wait_for_requests(service, count: int, seconds: float = MUST_HAPPEN_WITHIN) -> int:
    """The patch server's journal length once it reaches count, or when the time is up."""
    deadline = time.monotonic() + seconds
    while len(service.journal("patch")) < count and time.monotonic() < deadline:
        time.sleep(0.02)
    return len(service.journal("patch"))


def test_three_downloads_run_in_parallel(fresh, patch):
    # Each answer waits ten times as long as the test waits for the three requests: a server that
    # took one request at a time would have only the first in its journal.
    fresh.ok("set_switch", server="patch", key="block", switch={"delay_ms": int(HELD_PAST_THE_BOUND * 1000)})
    results = []

    def fetch(block_id):
        results.append(hashlib.sha1(fresh.get("patch", block_path(block_id))[1]).hexdigest() == block_id)

    threads = [threading.Thread(target=fetch, args=(b,)) for b in patch["blocks"][:3]]
    for thread in threads:
        thread.start()
    try:
        assert wait_for_requests(fresh, 3) == 3, "the requests were not taken in parallel"
        assert results == []
    finally:
        fresh.ok("release_waits")
        for thread in threads:
            thread.join(timeout=MUST_HAPPEN_WITHIN)
    assert results == [True, True, True]


def get_with_headers(service, target: str) -> tuple[int, dict]:
    connection = service.connection("patch")
    try:
        connection.request("GET", target, headers={"User-Agent": "Quilmar-Launcher v.5.0.10 (Linux; Test)"})
        response = connection.getresponse()
        response.read()
        return response.status, dict(response.getheaders())
    finally:
        connection.close()


@pytest.mark.parametrize("switch, status, retry_after", [
    ({"fail": 503, "retry_after": 7}, 503, "7"),
    ({"fail": 429, "retry_after": "Wed, 21 Oct 2015 07:28:00 GMT"}, 429, "Wed, 21 Oct 2015 07:28:00 GMT"),
    ({"fail": 503}, 503, None),
    ({"corrupt": True, "retry_after": 5}, 200, None),
], ids=["seconds", "a date as given", "none asked for", "not on a success"])
def test_retry_after_goes_with_failed_answers(fresh, patch, switch, status, retry_after):
    fresh.ok("set_switch", server="patch", key="db", switch=switch)
    answer_status, headers = get_with_headers(fresh, "/client.qpdb")
    assert answer_status == status
    assert headers.get("Retry-After") == retry_after


def test_unavailable_lasts_from_the_first_request_on(fresh, patch):
    fresh.ok("set_switch", server="patch", key="db", switch={"unavailable_ms": 100_000, "retry_after": 3})
    answers = [get_with_headers(fresh, "/client.qpdb") for _ in range(2)]
    assert [(status, headers.get("Retry-After")) for status, headers in answers] == [(503, "3"), (503, "3")]
    assert [record["status"] for record in fresh.journal("patch")] == [503, 503]
    # Other resources are not behind this switch.
    assert fresh.get("patch", block_path(patch["blocks"][0]))[0] == 200


def test_unavailable_counted_in_times_answers_each_counted_request(fresh, patch):
    fresh.ok("set_switch", server="patch", key="db", switch={"unavailable_ms": int(HELD_PAST_THE_BOUND * 1000), "times": 2})
    assert [fresh.get("patch", "/client.qpdb")[0] for _ in range(3)] == [503, 503, 200]


def test_unavailable_ends_after_its_time(fresh, patch):
    fresh.ok("set_switch", server="patch", key="db", switch={"unavailable_ms": 300})
    started = time.monotonic()
    assert fresh.get("patch", "/client.qpdb")[0] == 503
    deadline = started + MUST_HAPPEN_WITHIN
    status = 503
    while status == 503 and time.monotonic() < deadline:
        time.sleep(0.02)
        status = fresh.get("patch", "/client.qpdb")[0]
    assert status == 200
    assert time.monotonic() - started >= 0.3, "answered again before its time"
    # Set anew, the switch counts its time anew.
    fresh.ok("set_switch", server="patch", key="db", switch={"unavailable_ms": int(HELD_PAST_THE_BOUND * 1000)})
    assert fresh.get("patch", "/client.qpdb")[0] == 503


def signed(name, data):
    return name.encode("ascii") + b"\x00" + data


def test_launcher_signature_covers_the_served_name_and_the_bytes(fresh, patch):
    status, dat = fresh.get("patch", "/launcherdata/quilmar-launcher-5.0.11.dat")
    assert (status, dat) == (200, DAT)
    status, signature = fresh.get("patch", "/launcherdata/quilmar-launcher-5.0.11.dat.sig")
    assert status == 200 and len(signature) == 64
    PUBLIC_KEY.verify(signature, signed("quilmar-launcher-5.0.11.dat", DAT))
    with pytest.raises(InvalidSignature):
        PUBLIC_KEY.verify(signature, DAT)
    with pytest.raises(InvalidSignature):
        PUBLIC_KEY.verify(signature, signed("quilmar-launcher-5.0.9.dat", DAT))


def test_the_same_file_is_signed_apart_for_each_version(fresh, patch):
    older = fresh.ok("place_launcher", version="5.0.9", content_base64=base64.b64encode(DAT).decode(),
                     announce=False)
    assert older["signature_resource"] == "/launcherdata/quilmar-launcher-5.0.9.dat.sig"
    status, served = fresh.get("patch", older["signature_resource"])
    assert (status, served.hex()) == (200, older["signature_hex"])
    PUBLIC_KEY.verify(served, signed("quilmar-launcher-5.0.9.dat", DAT))
    newer = fresh.get("patch", "/launcherdata/quilmar-launcher-5.0.11.dat.sig")[1]
    assert newer != served, "a signature for 5.0.9 must not be one for 5.0.11"
    with pytest.raises(InvalidSignature):
        PUBLIC_KEY.verify(served, signed("quilmar-launcher-5.0.11.dat", DAT))


@pytest.mark.parametrize("switch, expected_status, check", [
    ({"wrong_signature": True}, 200, "invalid"),
    ({"fail": 404}, 404, None),
    ({"empty_body": True}, 200, "empty"),
], ids=["wrong signature", "no signature", "empty body"])
def test_signature_switches(fresh, patch, switch, expected_status, check):
    fresh.ok("set_switch", server="patch", key="sig", switch=switch)
    status, body = fresh.get("patch", "/launcherdata/quilmar-launcher-5.0.11.dat.sig")
    assert status == expected_status
    if check == "invalid":
        assert len(body) == 64
        with pytest.raises(InvalidSignature):
            PUBLIC_KEY.verify(body, signed("quilmar-launcher-5.0.11.dat", DAT))
    if check == "empty":
        assert body == b""


def test_a_placed_signature_is_served_as_given(fresh, patch):
    fresh.ok("place_launcher", version=[5, 1, 0], content_base64=base64.b64encode(b"other").decode(),
             signature_base64=base64.b64encode(b"\x01" * 64).decode(), announce=False)
    assert fresh.get("patch", "/launcherdata/quilmar-launcher-5.1.0.dat.sig") == (200, b"\x01" * 64)
    assert fresh.ok("get_data")["data"]["clientversion"]["launcher_ver"] == [5, 0, 11]


def wait_for_body_sent(service, path: str, seconds: float = MUST_HAPPEN_WITHIN) -> int | None:
    """The body_sent of the first journal record of path, once the server stopped sending."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for record in service.journal("patch"):
            if record["path"] == path and "body_sent" in record:
                return record["body_sent"]
        time.sleep(0.02)
    return None


def test_endless_body_keeps_coming_until_the_client_hangs_up(fresh, patch):
    fresh.ok("set_switch", server="patch", key="block", switch={"endless_body": True, "times": 1})
    connection = fresh.connection("patch")
    try:
        connection.request("GET", block_path(patch["blocks"][0]),
                           headers={"User-Agent": "Quilmar-Launcher v.5.0.10 (Linux; Test)"})
        response = connection.getresponse()
        assert response.status == 200
        assert response.getheader("Content-Length") is None
        assert response.getheader("Transfer-Encoding") == "chunked"
        received, error = read_counted(response, 8 * BLOCK * 1024, MUST_HAPPEN_WITHIN)
        assert (received, error) == (8 * BLOCK * 1024, None), "far more than the block, and still coming"
    finally:
        connection.close()
    # The server goes on serving once the client went away, and the journal tells how much of
    # the endless body went out before.
    status, body = fresh.get("patch", block_path(patch["blocks"][0]))
    assert status == 200 and hashlib.sha1(body).hexdigest() == patch["blocks"][0]
    sent = wait_for_body_sent(fresh, block_path(patch["blocks"][0]))
    assert 8 * BLOCK * 1024 <= sent < 64 * 1024 * 1024


def test_endless_body_is_cut_off_at_its_own_limit(fresh, patch):
    from quilmar_service.httpbase import ENDLESS_BODY_LIMIT

    fresh.ok("set_switch", server="patch", key="db", switch={"endless_body": True})
    connection = fresh.connection("patch", timeout=MUST_HAPPEN_WITHIN)
    try:
        connection.request("GET", "/client.qpdb", headers={"User-Agent": "Quilmar-Launcher v.5.0.10 (Linux; Test)"})
        received, error = read_counted(connection.getresponse(), 2 * ENDLESS_BODY_LIMIT, MUST_HAPPEN_WITHIN)
    finally:
        connection.close()
    assert received == ENDLESS_BODY_LIMIT
    assert isinstance(error, http.client.IncompleteRead), "the body never ends well"
    assert wait_for_body_sent(fresh, "/client.qpdb") == ENDLESS_BODY_LIMIT


def test_content_length_announces_more_than_is_sent(fresh, patch):
    announced = 1 << 40
    # The rest of the announced body is held until the test lets go; the server then closes.
    fresh.ok("set_switch", server="patch", key="block", switch={"content_length": announced, "times": 1})
    outcome = {}

    def fetch():
        connection = fresh.connection("patch")
        try:
            connection.request("GET", block_path(patch["blocks"][0]),
                               headers={"User-Agent": "Quilmar-Launcher v.5.0.10 (Linux; Test)"})
            response = connection.getresponse()
            outcome["length"] = response.getheader("Content-Length")
            outcome["received"], outcome["error"] = read_counted(response, announced, MUST_HAPPEN_WITHIN)
        finally:
            connection.close()

    thread = threading.Thread(target=fetch)
    thread.start()
    assert wait_for_requests(fresh, 1) == 1
    assert thread.is_alive(), "the rest of the body was not held"
    fresh.ok("release_waits")
    thread.join(timeout=MUST_HAPPEN_WITHIN)
    assert not thread.is_alive()
    assert outcome["length"] == str(announced)
    assert outcome["received"] == BLOCK
    # Ended by the server's close, not by the client's time-out (which would be an error here).
    assert outcome["error"] is None or isinstance(outcome["error"], http.client.IncompleteRead)
    assert fresh.get("patch", block_path(patch["blocks"][0]))[0] == 200


def test_content_length_shorter_than_the_body_cuts_it(fresh, patch):
    fresh.ok("set_switch", server="patch", key="/client.qpdb", switch={"content_length": 10, "times": 1})
    status, body = fresh.get("patch", "/client.qpdb")
    assert status == 200
    assert body == Path(patch["summary"]["database"]).read_bytes()[:10]


@pytest.mark.parametrize("encoding", ["gzip", "deflate"])
def test_an_encoded_body_decodes_to_the_file(fresh, patch, encoding):
    block = patch["blocks"][0]
    fresh.ok("set_switch", server="patch", key=block_path(block), switch={"content_encoding": encoding, "times": 1})
    connection = fresh.connection("patch")
    connection.request("GET", block_path(block), headers={"User-Agent": "t", "Accept-Encoding": "gzip, deflate"})
    response = connection.getresponse()
    assert response.getheader("Content-Encoding") == encoding
    body = response.read()
    assert int(response.getheader("Content-Length")) == len(body)
    decoded = zlib.decompress(body, (16 if encoding == "gzip" else 0) + zlib.MAX_WBITS)
    assert hashlib.sha1(decoded).hexdigest() == block
    connection.close()


def test_a_redirect_names_any_location(fresh, patch):
    fresh.ok("set_switch", server="patch", key="db", switch={"redirect": "file:///etc/hostname", "times": 1})
    connection = fresh.connection("patch")
    connection.request("GET", "/client.qpdb", headers={"User-Agent": "t"})
    response = connection.getresponse()
    assert response.status == 302
    assert response.getheader("Location") == "file:///etc/hostname"
    connection.close()
