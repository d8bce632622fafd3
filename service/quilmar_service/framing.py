"""Answers whose HTTP framing never ends, and answers that crawl: the faults of a server that
keeps sending without ever delivering a body, and of one that delivers it a byte at a time."""

from __future__ import annotations

import time

from .httpbase import MAX_WAIT_SECONDS

# What each kind of endless framing sends first, before the filler that never ends it.
_ENDLESS_STARTS = {
    # A chunked body whose first chunk-size line never ends: "1;" and then an extension.
    "chunk_extension": (b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        b"Transfer-Encoding: chunked\r\n\r\n1;"),
    # A header line that never ends.
    "header_line": b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX-Filler: ",
    # A status line that never ends: its reason phrase goes on and on.
    "status_line": b"HTTP/1.1 200 ",
}
ENDLESS_FRAMINGS = tuple(_ENDLESS_STARTS)
_FILLER = b"a" * 65536


def endless_framing(switch: dict) -> str | None:
    """The kind of endless framing a switch asks for ("endless_framing"), if any."""
    kind = switch.get("endless_framing")
    if kind is None:
        return None
    if kind not in _ENDLESS_STARTS:
        raise ValueError(f"endless_framing must be one of {', '.join(ENDLESS_FRAMINGS)}")
    return kind


def send_endless_framing(handler, kind: str) -> int:
    """Writes the start of an answer whose framing never ends and then filler, until the client
    goes away, the service stops or ENDLESS_BODY_LIMIT bytes are out; then drops the connection.
    Returns the bytes sent."""
    sent = 0
    try:
        handler.wfile.write(_ENDLESS_STARTS[kind])
        sent = handler.write_repeatedly(_FILLER)
    except OSError:
        pass
    handler.drop_connection()
    return sent


def interval_of(switch: dict, key: str) -> float | None:
    """The seconds a switch's member key asks for in milliseconds, if any."""
    interval = switch.get(key)
    if interval is None:
        return None
    if not isinstance(interval, int) or isinstance(interval, bool) or interval < 1:
        raise ValueError(f"{key} must be a positive integer")
    return interval / 1000.0


def trickle_interval(switch: dict) -> float | None:
    """The seconds between two bytes that a switch's "trickle_ms" asks for, if any."""
    return interval_of(switch, "trickle_ms")


def send_trickle(handler, status: int, body: bytes, content_type: str, interval: float) -> int:
    """Sends the headers at once (with the body's real length) and then the body one byte every
    interval, until it is out, the client goes away or the service stops. Each byte is flushed on
    its own, so the client sees it arrive. Returns the bytes of the body sent."""
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    sent = 0
    deadline = time.monotonic() + MAX_WAIT_SECONDS
    try:
        handler.wfile.flush()
        while sent < len(body) and time.monotonic() < deadline:
            if handler.service.stopped.wait(interval):
                break
            handler.wfile.write(body[sent:sent + 1])
            handler.wfile.flush()
            sent += 1
    except OSError:
        pass
    if sent < len(body):
        handler.drop_connection()
    return sent


# What a dripping framing sends at each step: a piece of the first chunk-size line's extension.
_DRIP = b"a" * 128


def drip_interval(switch: dict) -> float | None:
    """The seconds between two pieces of extension that a switch's "drip_framing_ms" asks for."""
    return interval_of(switch, "drip_framing_ms")


def send_drip(handler, interval: float) -> int:
    """Starts a chunked answer whose first chunk-size line never ends, and sends 128 bytes more of
    its extension every interval: framing that keeps coming, slowly, without a body byte. Ends like
    a trickle, or after MAX_WAIT_SECONDS; then drops the connection. Returns the bytes of framing
    sent."""
    sent = 0
    deadline = time.monotonic() + MAX_WAIT_SECONDS
    try:
        handler.wfile.write(_ENDLESS_STARTS["chunk_extension"])
        handler.wfile.flush()
        while time.monotonic() < deadline and not handler.service.stopped.wait(interval):
            handler.wfile.write(_DRIP)
            handler.wfile.flush()
            sent += len(_DRIP)
    except OSError:
        pass
    handler.drop_connection()
    return sent


def send_fault(handler, switch: dict, record: dict, status: int, body: bytes,
               content_type: str) -> bool:
    """Answers with framing that never ends ("endless_framing"), framing that drips
    ("drip_framing_ms") or with a trickle ("trickle_ms")
    when the switch asks for one, noting in the journal record what went out; False otherwise."""
    kind = endless_framing(switch)
    if kind is not None:
        handler.service.journal.annotate(record, framing_sent=send_endless_framing(handler, kind))
        return True
    interval = drip_interval(switch)
    if interval is not None:
        handler.service.journal.annotate(record, framing_sent=send_drip(handler, interval))
        return True
    interval = trickle_interval(switch)
    if interval is not None:
        sent = send_trickle(handler, status, body, content_type, interval)
        handler.service.journal.annotate(record, body_sent=sent)
        return True
    return False
