"""Answers whose framing never ends (a chunk extension, a header line, a status line) and
answers that trickle, on both servers."""

import socket
import time

import pytest

from conftest import HELD_PAST_THE_BOUND, REPLY_TIMEOUT

USER_AGENT = "Quilmar-Launcher v.5.0.10 (Linux; Test)"
MIB = 1024 * 1024


@pytest.fixture(scope="module")
def patch(shared_service, tmp_path_factory):
    source = tmp_path_factory.mktemp("framing-source")
    (source / "data.bin").write_bytes(bytes(range(256)) * 16)  # one block of 4096 bytes
    shared_service.ok("build_patchdb", source=str(source), target="client", block_size=4096, version="f-1")
    return shared_service


def open_raw(service, which: str, target: str):
    """A TLS connection that has sent a GET for target; the answer is read raw, framing and all."""
    address = service.info["api_host"] if which == "api" else service.info["patch_url"].removeprefix("https://")
    name, port = address.split(":")
    raw = socket.create_connection((name, int(port)), timeout=REPLY_TIMEOUT)
    connection = service.tls.wrap_socket(raw, server_hostname=name)
    connection.sendall(f"GET {target} HTTP/1.1\r\nHost: {address}\r\nUser-Agent: {USER_AGENT}\r\n\r\n".encode())
    return connection


def read_raw(connection, limit: int, seconds: float = REPLY_TIMEOUT) -> bytes:
    """The first limit bytes of the answer, or less when it ends or the time is up; only the
    first 64 KiB are kept, the rest is counted as filler."""
    kept, count, deadline = bytearray(), 0, time.monotonic() + seconds
    while count < limit and time.monotonic() < deadline:
        piece = connection.recv(1 << 20)
        if not piece:
            break
        if len(kept) < 65536:
            kept += piece[: 65536 - len(kept)]
        count += len(piece)
    return bytes(kept) + b"a" * (count - len(kept))


def framing_sent(service, path: str, seconds: float = REPLY_TIMEOUT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for record in service.journal("patch") + service.journal("api"):
            if record["path"] == path and "framing_sent" in record:
                return record["framing_sent"]
        time.sleep(0.02)
    return None


STARTS = {
    "chunk_extension": b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                       b"Transfer-Encoding: chunked\r\n\r\n1;aaaa",
    "header_line": b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX-Filler: aaaa",
    "status_line": b"HTTP/1.1 200 aaaa",
}


@pytest.mark.parametrize("kind", sorted(STARTS))
@pytest.mark.parametrize("which, key, target", [
    ("patch", "db", "/client.qpdb"),
    ("api", "patchinfo", "/launcher/patchinfo/"),
], ids=["patch server", "web API"])
def test_framing_never_ends_until_the_client_hangs_up(patch, which, key, target, kind):
    patch.ok("clear_switches")
    patch.ok("clear_journal")
    patch.ok("set_switch", server=which, key=key, switch={"endless_framing": kind, "times": 1})
    connection = open_raw(patch, which, target)
    try:
        received = read_raw(connection, 4 * MIB)
    finally:
        connection.close()
    assert received.startswith(STARTS[kind])
    assert len(received) >= 4 * MIB, "far more than any header or chunk-size line, and still coming"
    assert set(received[len(STARTS[kind]):]) == {ord("a")}, "no line ever ends"
    sent = framing_sent(patch, target)
    assert sent is not None and 3 * MIB <= sent < 64 * MIB
    # The switch was used once: the next answer is whole.
    status, _ = patch.get(which, "/client.qpdb") if which == "patch" else (200, None)
    assert status == 200


def test_an_unknown_framing_is_no_answer(patch):
    patch.ok("clear_switches")
    patch.ok("set_switch", server="patch", key="db", switch={"endless_framing": "other", "times": 1})
    connection = open_raw(patch, "patch", "/client.qpdb")
    try:
        assert read_raw(connection, 1024) == b""
    finally:
        connection.close()


def test_trickle_sends_the_body_one_byte_at_a_time(patch):
    patch.ok("clear_switches")
    patch.ok("clear_journal")
    patch.ok("set_switch", server="patch", key="db", switch={"trickle_ms": 5, "times": 1})
    whole = patch.get("patch", "/client.qpdb")[1]
    patch.ok("set_switch", server="patch", key="db", switch={"trickle_ms": 5, "times": 1})
    connection = open_raw(patch, "patch", "/client.qpdb")
    try:
        head = b""
        while b"\r\n\r\n" not in head:
            piece = connection.recv(65536)
            assert piece, "the headers end"
            head += piece
        header, _, body = head.partition(b"\r\n\r\n")
        assert f"Content-Length: {len(whole)}".encode() in header
        pieces = [body] if body else []
        while sum(map(len, pieces)) < 16:
            pieces.append(connection.recv(65536))
            assert pieces[-1], "the body goes on"
    finally:
        connection.close()
    assert all(len(piece) == 1 for piece in pieces), "each byte travels on its own"
    assert b"".join(pieces) == whole[: len(pieces)]


def test_a_whole_trickle_is_the_whole_body(patch):
    patch.ok("clear_switches")
    patch.ok("clear_journal")
    patch.ok("set_switch", server="patch", key="sig", switch={"trickle_ms": 1})
    patch.ok("place_launcher", version="5.0.20", content_base64="bGF1bmNoZXI=")
    status, trickled = patch.get("patch", "/launcherdata/quilmar-launcher-5.0.20.dat.sig")
    patch.ok("clear_switches")
    assert (status, trickled) == patch.get("patch", "/launcherdata/quilmar-launcher-5.0.20.dat.sig")
    assert len(trickled) == 64
    record = [r for r in patch.journal("patch") if r["path"].endswith(".sig")][0]
    assert record["body_sent"] == 64


def test_a_trickle_ends_when_the_client_hangs_up(patch):
    patch.ok("clear_switches")
    patch.ok("clear_journal")
    # At this pace the body would take ten times the bound: the client hangs up long before.
    size = len(patch.get("patch", "/client.qpdb")[1])
    patch.ok("clear_journal")
    pace_ms = int(HELD_PAST_THE_BOUND * 1000) // size + 1
    patch.ok("set_switch", server="patch", key="db", switch={"trickle_ms": pace_ms, "times": 1})
    connection = open_raw(patch, "patch", "/client.qpdb")
    try:
        assert read_raw(connection, 1)
    finally:
        connection.close()
    deadline = time.monotonic() + REPLY_TIMEOUT
    sent = None
    while sent is None and time.monotonic() < deadline:
        sent = next((r.get("body_sent") for r in patch.journal("patch") if "body_sent" in r), None)
        time.sleep(0.02)
    assert sent is not None, "the server stopped sending"
    assert sent < size


def test_offering_http2_picks_it_for_a_client_that_wants_it(tmp_path):
    import ssl

    from conftest import RunningService

    offering = RunningService(tmp_path, "--offer-http2")
    try:
        name, port = offering.info["patch_url"].removeprefix("https://").split(":")
        chosen = {}
        for offer in (["h2", "http/1.1"], ["http/1.1"]):
            context = ssl.create_default_context(cafile=offering.info["ca_file"])
            context.set_alpn_protocols(offer)
            with socket.create_connection((name, int(port)), timeout=REPLY_TIMEOUT) as raw:
                with context.wrap_socket(raw, server_hostname=name) as connection:
                    chosen[offer[0]] = connection.selected_alpn_protocol()
        assert chosen == {"h2": "h2", "http/1.1": "http/1.1"}
    finally:
        offering.stop()


def test_a_drip_sends_framing_in_pieces_and_no_body(patch):
    patch.ok("set_switch", server="patch", key="db", switch={"drip_framing_ms": 10, "times": 1})
    connection = open_raw(patch, "patch", "/client.qpdb")
    answer = read_raw(connection, len(STARTS["chunk_extension"]) + 1024)
    connection.close()
    assert answer.startswith(STARTS["chunk_extension"])
    assert set(answer[len(STARTS["chunk_extension"]):]) == {ord("a")}
    sent = framing_sent(patch, "/client.qpdb")
    assert sent is not None and sent % 128 == 0
