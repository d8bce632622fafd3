"""A CONNECT proxy on loopback, as a user's network might put between the launcher and the
servers. It knows host names that nothing else resolves (PROXIED_DOMAIN), so a client that
ignores its proxy settings cannot reach them at all; through the tunnel, TLS is end to end and
the proxy sees nothing but bytes."""

from __future__ import annotations

import select
import socket
import socketserver
import threading
import time

from .httpbase import ENDLESS_CHUNK, LOOPBACK, MAX_WAIT_SECONDS

# Names under this domain lead to the service's own servers; ".invalid" never resolves anywhere
# else, so only the proxy can reach them.
PROXIED_DOMAIN = "quilmar.invalid"
# The name the server certificate carries; other names of the domain reach the same servers
# under a name the certificate does not hold.
PROXIED_HOST = "patch." + PROXIED_DOMAIN
# A CONNECT request and its header lines are a few hundred bytes.
MAX_REQUEST_BYTES = 16 * 1024
# A tunnel nobody uses for this long is closed, so that no thread waits forever.
IDLE_SECONDS = 120.0
_PIECE = 64 * 1024
# The length an endless answer announces: far more than it ever sends.
_ENDLESS_LENGTH = 1 << 62
_REASONS = {403: "Forbidden", 407: "Proxy Authentication Required", 502: "Bad Gateway"}


def refusal_of(switch: dict) -> tuple[int, bool] | None:
    """The status a switch makes the proxy answer CONNECT with, and whether the answer's body
    never ends; None when the switch lets the tunnel open."""
    status = switch.get("status")
    if status is None:
        return None
    if not isinstance(status, int) or isinstance(status, bool) or not 100 <= status <= 999 or status // 100 == 2:
        raise ValueError("status must be an HTTP status that refuses the tunnel")
    return status, bool(switch.get("endless_body", False))


def target_of(request_line: str) -> tuple[str, int] | None:
    """The loopback port a CONNECT request line asks for, with the host name it named; None for
    anything else (another method, a host the proxy does not know, a bad port)."""
    parts = request_line.split()
    if len(parts) != 3 or parts[0] != "CONNECT":
        return None
    host, _, port = parts[1].rpartition(":")
    if not port.isdigit() or not 0 < int(port) < 65536:
        return None
    if host != LOOPBACK and not host.endswith("." + PROXIED_DOMAIN):
        return None
    return host, int(port)


class ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(IDLE_SECONDS)
        head = self._read_head()
        if head is None:
            return
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        target = target_of(request_line)
        context = self.server.context
        record = {"server": "proxy", "method": request_line.split(" ", 1)[0],
                  "target": request_line.split(" ")[1] if " " in request_line else "",
                  "allowed": target is not None}
        taken = context.switches.take("proxy", [target[0], "*"]) if target is not None else None
        refusal = refusal_of(taken[1]) if taken is not None else None
        if refusal is not None:
            record["switch"] = taken[1]
            self._refuse(record, *refusal)
            return
        context.journal.add(record)
        if target is None:
            self.request.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            upstream = socket.create_connection((LOOPBACK, target[1]), timeout=IDLE_SECONDS)
        except OSError:
            self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self._relay(upstream)

    def _refuse(self, record: dict, status: int, endless: bool) -> None:
        """Answers CONNECT with status instead of a tunnel. An endless answer announces a body it
        never finishes and sends it until the client goes away, the service stops or
        MAX_WAIT_SECONDS have passed: no count of bytes ends it, so a client that reads it, however
        fast, is held far past any test's bound. Its journal record, with body_sent, is written
        once it stops."""
        head = (f"HTTP/1.1 {status} {_REASONS.get(status, 'Refused')}\r\n"
                f"Content-Length: {_ENDLESS_LENGTH if endless else 0}\r\n")
        if status == 407:
            head += 'Proxy-Authenticate: Basic realm="quilmar"\r\n'
        sent = 0
        try:
            self.request.sendall((head + "\r\n").encode("latin-1"))
            deadline = time.monotonic() + MAX_WAIT_SECONDS
            stopped = self.server.context.stopped
            while endless and not stopped.is_set() and time.monotonic() < deadline:
                self.request.sendall(ENDLESS_CHUNK)
                sent += len(ENDLESS_CHUNK)
        except OSError:
            pass
        record["body_sent"] = sent
        self.server.context.journal.add(record)

    def _read_head(self) -> bytes | None:
        head = b""
        while b"\r\n\r\n" not in head:
            if len(head) > MAX_REQUEST_BYTES:
                return None
            try:
                piece = self.request.recv(4096)
            except OSError:
                return None
            if not piece:
                return None
            head += piece
        return head

    def _relay(self, upstream: socket.socket) -> None:
        ends = {self.request: upstream, upstream: self.request}
        stopped = self.server.context.stopped
        while not stopped.is_set():
            ready, _, _ = select.select(list(ends), [], [], 0.5)
            for side in ready:
                try:
                    piece = side.recv(_PIECE)
                    if not piece:
                        return
                    ends[side].sendall(piece)
                except OSError:
                    return


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False
    block_on_close = False

    def __init__(self, context):
        self.context = context
        super().__init__((LOOPBACK, 0), ProxyHandler)

    @property
    def port(self) -> int:
        return self.server_address[1]


def proxy_thread(server: ProxyServer) -> threading.Thread:
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              name="quilmar-proxy", daemon=True)
    thread.start()
    return thread
