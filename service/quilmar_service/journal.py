"""The request journal: one record per request, kept in memory and appended to a
JSON-lines file that tests may read while the service runs."""

from __future__ import annotations

import datetime
import json
import threading
from pathlib import Path


def utc_now_text() -> str:
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z"


class Journal:
    # Bounds the memory of a long demo run; tests never come near it.
    MAX_ENTRIES = 100_000

    def __init__(self, path: str | Path | None):
        self._lock = threading.Lock()
        self._entries: list[dict] = []
        self._seq = 0
        self._path = Path(path) if path else None
        if self._path:
            self._path.write_text("")

    @property
    def path(self) -> str | None:
        return str(self._path) if self._path else None

    def add(self, entry: dict) -> dict:
        with self._lock:
            self._seq += 1
            record = {"seq": self._seq, "time": utc_now_text(), **entry}
            self._entries.append(record)
            if len(self._entries) > self.MAX_ENTRIES:
                del self._entries[: len(self._entries) - self.MAX_ENTRIES]
            if self._path:
                with self._path.open("a", encoding="utf-8") as handle:
                    handle.write(json.dumps(record, ensure_ascii=False) + "\n")
            return record

    def annotate(self, record: dict, **fields) -> None:
        """Adds what is known only once the answer is out (the bytes of an endless body) to a
        record of the in-memory journal; the file keeps the record as first written."""
        with self._lock:
            record.update(fields)

    def entries(self, server: str | None = None) -> list[dict]:
        with self._lock:
            return [dict(e) for e in self._entries if server is None or e.get("server") == server]

    def clear(self) -> None:
        with self._lock:
            self._entries.clear()
            if self._path:
                self._path.write_text("")
