"""The CONNECT proxy: it reaches the servers under a name nothing else resolves, the TLS through
its tunnel is the server's own, and it refuses hosts it does not know."""

import http.client
import socket
import ssl

import pytest

from conftest import REPLY_TIMEOUT


def proxy_address(service) -> tuple[str, int]:
    name, port = service.info["proxy_url"].removeprefix("http://").split(":")
    return name, int(port)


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
