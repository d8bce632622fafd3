"""The patch server: patch databases, data blocks and launcher executables over HTTPS.

Only the resource shapes the launcher asks for are served; anything else, and any path
that tries to leave the patch root, is a 404.
"""

from __future__ import annotations

import re
import zlib
from pathlib import Path

from . import framing, signing
from .httpbase import BaseHandler, announced_length
from .outage import UNAVAILABLE, retry_after_header, unavailable_now

_RESOURCES = [
    ("db", re.compile(r"^/(client|launcher)\.qpdb$")),
    ("block", re.compile(r"^/blocks/(?:[0-9a-f]{2}/[0-9a-f]{2}/)?[0-9a-f]+\.qpbdata$")),
    ("dat", re.compile(r"^/launcherdata/quilmar-launcher-\d+\.\d+\.\d+\.dat$")),
    ("sig", re.compile(r"^/launcherdata/quilmar-launcher-\d+\.\d+\.\d+\.dat\.sig$")),
]


def resource_kind(path: str) -> str:
    for kind, pattern in _RESOURCES:
        if pattern.match(path):
            return kind
    return "other"


def _corrupt(body: bytes) -> bytes:
    if not body:
        return b"\x00"
    return bytes([body[0] ^ 0xFF]) + body[1:]


def _encoded(body: bytes, encoding: str) -> bytes:
    """The body in a Content-Encoding an honest server may choose: "gzip" or "deflate" (the zlib
    format, as HTTP names it)."""
    if encoding == "gzip":
        packer = zlib.compressobj(6, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    elif encoding == "deflate":
        packer = zlib.compressobj(6, zlib.DEFLATED, zlib.MAX_WBITS)
    else:
        raise ValueError("content_encoding must be gzip or deflate")
    return packer.compress(body) + packer.flush()


class PatchHandler(BaseHandler):
    def do_GET(self):
        self._serve(head_only=False)

    def do_HEAD(self):
        self._serve(head_only=True)

    def _load(self, kind: str, path: str) -> bytes | None:
        root: Path = self.service.patch_root
        if kind == "other":
            return None
        file = root / path.lstrip("/")
        if kind == "sig":
            if file.is_file():
                return file.read_bytes()
            dat = file.with_suffix("")
            if dat.is_file():
                return signing.sign(self.service.signing_key, dat.name, dat.read_bytes())
            return None
        return file.read_bytes() if file.is_file() else None

    def _serve(self, head_only: bool) -> None:
        path, query = self.split_target()
        kind = resource_kind(path)
        errors = []
        if len(self.headers.get_all("User-Agent") or []) != 1:
            errors.append("request must carry exactly one User-Agent header")
        taken = self.service.switches.take("patch", [path, kind, "*"])
        switch = taken[1] if taken else {}

        body = self._load(kind, path)
        status = 200 if body is not None else 404
        if body is None:
            body = b"Not found\n"
        content_type = "application/json" if kind == "db" else "application/octet-stream"
        if switch.get("wrong_signature") and kind == "sig":
            dat = self.service.patch_root / path.lstrip("/")
            dat = dat.with_suffix("")
            data = dat.read_bytes() if dat.is_file() else b""
            body, status = signing.sign(self.service.signing_key, dat.name, data + b"\x00tampered"), 200
        if switch.get("empty_body"):
            body, status = b"", 200
        if switch.get("corrupt") and status == 200:
            body = _corrupt(body)
        if isinstance(switch.get("fail"), int):
            status, body, content_type = switch["fail"], b"Injected failure\n", "text/plain"
        if unavailable_now(self.service.switches, "patch", taken):
            status, body, content_type = UNAVAILABLE, b"Unavailable for a while\n", "text/plain"

        extra = retry_after_header(switch, status)
        if switch.get("content_encoding"):
            body = _encoded(body, switch["content_encoding"])
            extra["Content-Encoding"] = switch["content_encoding"]
        if isinstance(switch.get("redirect"), str):
            status, body, content_type = 302, b"", "text/plain"
            extra["Location"] = switch["redirect"]
        truncate_at = len(body) // 2 if switch.get("close_mid_body") else None
        record = self.service.journal.add({
            "server": "patch", "kind": kind, "method": self.command, "path": path, "query": query,
            "headers": self.header_list(), "status": status, "bytes": len(body),
            "switch": ({"key": taken[0], **switch} if taken else None), "errors": errors,
        })
        if self.wait_as_asked(switch):
            return
        if switch.get("endless_body"):
            self.service.journal.annotate(record, body_sent=self.send_endless_body(200, content_type, head_only))
            return
        if framing.send_fault(self, switch, record, status, body, content_type):
            return
        self.send_body(status, body, content_type, extra=extra,
                       truncate_at=truncate_at, head_only=head_only, **announced_length(switch))
