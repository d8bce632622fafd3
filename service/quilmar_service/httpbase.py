"""Threaded HTTP/1.1 servers on loopback, with TLS done per connection on the
connection's own thread so that a slow handshake never stalls the others."""

from __future__ import annotations

import http.server
import socket
import ssl
import threading

LOOPBACK = "127.0.0.1"
# Every wait a switch asks for is capped, so that a forgotten switch cannot keep a
# test (or the service's shutdown) waiting for long.
MAX_WAIT_SECONDS = 120.0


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
                request.settimeout(10.0)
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

    def wait(self, seconds: float) -> None:
        """Sleep, but wake at once when the service stops or hangs are released."""
        self.service.wait_event(min(max(seconds, 0.0), MAX_WAIT_SECONDS))

    def send_body(self, status: int, body: bytes, content_type: str, extra: dict | None = None,
                  truncate_at: int | None = None, head_only: bool = False) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if head_only:
            return
        if truncate_at is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:truncate_at])
        self.wfile.flush()
        self.drop_connection()

    def drop_connection(self) -> None:
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def server_thread(server: ServiceHTTPServer, name: str) -> threading.Thread:
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              name=name, daemon=True)
    thread.start()
    return thread
