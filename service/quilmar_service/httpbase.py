"""Threaded HTTP/1.1 servers on loopback, with TLS done per connection on the
connection's own thread so that a slow handshake never stalls the others."""

from __future__ import annotations

import http.server
import socket
import ssl
import threading

LOOPBACK = "127.0.0.1"
# Every wait a switch asks for is capped at the service's default lifetime, so that a forgotten
# switch cannot hold a connection for ever; release_waits and the service's stop end a wait at
# once. A test holds a reply ten times as long as it waits for anything (half an hour), so that a
# client that waited for the hold cannot pass it: the cap stays above that.
MAX_WAIT_SECONDS = 3600.0
# How long a hang, or the wait after a body shorter than announced, holds when its switch names no
# "hang_ms": until it is released, the service stops or the cap passes.
DEFAULT_HOLD_MS = int(MAX_WAIT_SECONDS * 1000)
# An endless body ends here all the same (by dropping the connection, never as a complete
# body), so that a client without a ceiling of its own cannot take the machine down with it.
ENDLESS_BODY_LIMIT = 512 * 1024 * 1024
ENDLESS_CHUNK = bytes(range(256)) * 256


class ServiceHTTPServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    block_on_close = False

    def __init__(self, handler_class, tls_context: ssl.SSLContext | None, context):
        self.tls_context = tls_context
        self.context = context  # the owning service, reached by the handlers
        super().__init__((LOOPBACK, 0), handler_class)

    @property
    def port(self) -> int:
        return self.server_address[1]

    def finish_request(self, request, client_address):
        connection = request
        try:
            if self.tls_context is not None:
                # A loaded machine may take long over its side of the handshake, and a test waits
                # minutes for what must happen: the handshake is given as long as any wait.
                request.settimeout(MAX_WAIT_SECONDS)
                try:
                    connection = self.tls_context.wrap_socket(request, server_side=True)
                except (ssl.SSLError, OSError):
                    return
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            if connection is not request:
                try:
                    connection.close()
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        # A peer that goes away mid-request is normal in fault tests.
        pass


class BaseHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; with Nagle's algorithm on, each response then
    # waits for the client's delayed ACK (about 40 ms), which caps a patch download at ~25 blocks/s.
    disable_nagle_algorithm = True
    # Idle keep-alive connections are dropped after this many seconds.
    timeout = 60
    server_version = "QuilmarLocalService/1"
    sys_version = ""

    def log_message(self, format, *args):  # noqa: A002 - signature of the base class
        pass

    @property
    def service(self):
        return self.server.context

    def split_target(self) -> tuple[str, str | None]:
        path, sep, query = self.path.partition("?")
        return path, (query if sep else None)

    def header_list(self) -> list[list[str]]:
        return [[name, value] for name, value in self.headers.items()]

    def read_body(self) -> bytes:
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        try:
            count = int(length)
        except ValueError:
            return b""
        return self.rfile.read(max(0, min(count, 64 * 1024 * 1024)))

    def parse_request(self) -> bool:
        # From here on, a release ends the waits that this request's answer asks for.
        self.releases_seen = self.service.release_count()
        return super().parse_request()

    def wait(self, seconds: float) -> None:
        """Sleep, but wake at once when the service stops or waits are released after the
        request came in."""
        self.service.wait_for_release(min(max(seconds, 0.0), MAX_WAIT_SECONDS), self.releases_seen)

    def wait_as_asked(self, switch: dict) -> bool:
        """The waits a switch asks for before the answer: a delay, then a hang, after which the
        connection is dropped without an answer. True when the request was hung up on."""
        if switch.get("delay_ms"):
            self.wait(switch["delay_ms"] / 1000.0)
        if not switch.get("hang"):
            return False
        self.wait(switch.get("hang_ms", DEFAULT_HOLD_MS) / 1000.0)
        self.drop_connection()
        return True

    def send_body(self, status: int, body: bytes, content_type: str, extra: dict | None = None,
                  truncate_at: int | None = None, head_only: bool = False,
                  announced_length: int | None = None, hold_seconds: float = 0.0) -> None:
        """Sends the answer. announced_length replaces the real Content-Length; a body shorter than
        announced is followed by a wait of hold_seconds, then the connection is dropped."""
        length = len(body) if announced_length is None else max(0, announced_length)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if head_only:
            return
        if announced_length is not None:
            self.wfile.write(body[:length])
            if len(body) < length:
                self.wfile.flush()
                self.wait(hold_seconds)
                self.drop_connection()
            return
        if truncate_at is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:truncate_at])
        self.wfile.flush()
        self.drop_connection()

    def send_endless_body(self, status: int, content_type: str, head_only: bool = False) -> int:
        """Sends a chunked body that never ends: it stops when the client goes away, the service
        stops or ENDLESS_BODY_LIMIT bytes are out, and then drops the connection without the
        closing chunk. Returns the bytes of the body sent."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        sent = 0
        if not head_only:
            frame = b"%x\r\n" % len(ENDLESS_CHUNK) + ENDLESS_CHUNK + b"\r\n"
            sent = self.write_repeatedly(frame, counted=len(ENDLESS_CHUNK))
        self.drop_connection()
        return sent

    def write_repeatedly(self, piece: bytes, counted: int | None = None) -> int:
        """Writes piece again and again until the client goes away, the service stops or
        ENDLESS_BODY_LIMIT bytes are counted; each piece counts as counted bytes (its length by
        default). Returns the bytes counted."""
        counted = len(piece) if counted is None else counted
        sent = 0
        try:
            while sent < ENDLESS_BODY_LIMIT and not self.service.stopped.is_set():
                self.wfile.write(piece)
                sent += counted
        except OSError:
            pass
        return sent

    def drop_connection(self) -> None:
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def announced_length(switch: dict) -> dict:
    """The send_body arguments of a switch's "content_length" (with "hang_ms" for the wait
    after a shorter body); none when the switch has no such member."""
    length = switch.get("content_length")
    if not isinstance(length, int) or isinstance(length, bool):
        return {}
    return {"announced_length": length, "hold_seconds": switch.get("hang_ms", DEFAULT_HOLD_MS) / 1000.0}


def server_thread(server: ServiceHTTPServer, name: str) -> threading.Thread:
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              name=name, daemon=True)
    thread.start()
    return thread
