"""The CONNECT proxy: it reaches the servers under a name nothing else resolves, the TLS through
its tunnel is the server's own, and it refuses hosts it does not know."""

import http.client
import socket
import ssl
import time

import pytest

from conftest import MUST_HAPPEN_WITHIN, REPLY_TIMEOUT


def proxy_address(service) -> tuple[str, int]:
    name, port = service.info["proxy_url"].removeprefix("http://").split(":")
    return name, int(port)


def wait_for(found, seconds: float = MUST_HAPPEN_WITHIN):
    """What found gives once it is not empty, polled until the time is up (then empty): the proxy
    writes a refusal's record once it stops sending, which is after the client has its answer."""
    deadline = time.monotonic() + seconds
    while not (result := found()) and time.monotonic() < deadline:
        time.sleep(0.05)
    return result


def tunnelled(service, host: str) -> http.client.HTTPSConnection:
    name, port = proxy_address(service)
    patch_port = int(service.info["patch_url"].rsplit(":", 1)[1])
    connection = http.client.HTTPSConnection(name, port, context=service.tls, timeout=REPLY_TIMEOUT)
    connection.set_tunnel(host, patch_port)
    return connection


def test_the_proxied_name_reaches_the_patch_server_with_its_certificate(shared_service):
    proxied = shared_service.info["proxied_patch_url"].removeprefix("https://").rsplit(":", 1)[0]
    connection = tunnelled(shared_service, proxied)
    connection.request("GET", "/missing.qpdb", headers={"User-Agent": "t"})
    assert connection.getresponse().status == 404
    connection.close()
    records = [r for r in shared_service.journal("proxy") if r["target"].startswith(proxied + ":")]
    assert records and records[-1]["allowed"] is True


def test_the_proxied_name_resolves_nowhere_else(shared_service):
    proxied = shared_service.info["proxied_patch_url"].removeprefix("https://").rsplit(":", 1)[0]
    with pytest.raises(socket.gaierror):
        socket.getaddrinfo(proxied, 443)


def test_another_name_of_the_domain_is_not_in_the_certificate(shared_service):
    connection = tunnelled(shared_service, "other.quilmar.invalid")
    with pytest.raises(ssl.SSLCertVerificationError):
        connection.request("GET", "/missing.qpdb", headers={"User-Agent": "t"})
    connection.close()


def test_an_unknown_host_is_refused_and_journaled(shared_service):
    connection = tunnelled(shared_service, "example.org")
    with pytest.raises(OSError, match="403"):
        connection.request("GET", "/", headers={"User-Agent": "t"})
    connection.close()
    assert any(r["target"] == f"example.org:{shared_service.info['patch_url'].rsplit(':', 1)[1]}"
               and r["allowed"] is False for r in shared_service.journal("proxy"))


@pytest.mark.parametrize("status", [403, 407, 502])
def test_a_switch_refuses_the_tunnel_with_its_status(fresh, status):
    proxied = fresh.info["proxied_patch_url"].removeprefix("https://").rsplit(":", 1)[0]
    fresh.ok("set_switch", server="proxy", key="*", switch={"status": status, "times": 1})
    connection = tunnelled(fresh, proxied)
    with pytest.raises(OSError, match=str(status)):
        connection.request("GET", "/missing.qpdb", headers={"User-Agent": "t"})
    connection.close()
    records = wait_for(lambda: [r for r in fresh.journal("proxy") if "switch" in r])
    assert records[-1]["switch"]["status"] == status and records[-1]["body_sent"] == 0


def test_an_endless_refusal_keeps_sending_until_the_client_goes_away(fresh):
    fresh.ok("set_switch", server="proxy", key="*", switch={"status": 407, "endless_body": True})
    name, port = proxy_address(fresh)
    with socket.create_connection((name, port), timeout=REPLY_TIMEOUT) as client:
        client.sendall(b"CONNECT 127.0.0.1:1 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n")
        received = b""
        while len(received) < 1 << 20:
            piece = client.recv(1 << 16)
            assert piece, "the answer ended"
            received += piece
    head = received.split(b"\r\n\r\n", 1)[0]
    assert head.startswith(b"HTTP/1.1 407 ") and b"Content-Length: 4611686018427387904" in head
    records = wait_for(lambda: [r for r in fresh.journal("proxy") if "body_sent" in r])
    assert records[-1]["body_sent"] >= 1 << 20


def test_a_switch_that_lets_no_tunnel_open_is_refused_when_set(fresh):
    answer = fresh.command("set_switch", server="proxy", key="*", switch={"status": 200})
    assert answer["ok"] is False
