"""Fault switches. A switch is a JSON object set under a key (a request kind of the web
API, or a resource or resource kind of the patch server). It applies to every matching
request, or to the next "times" ones and then removes itself."""

from __future__ import annotations

import copy
import threading


class Switchboard:
    def __init__(self):
        self._lock = threading.Lock()
        self._switches: dict[tuple[str, str], dict] = {}

    def set(self, server: str, key: str, switch: dict | None) -> None:
        if switch is not None and not isinstance(switch, dict):
            raise ValueError("a switch is a JSON object")
        if switch is not None and "times" in switch:
            times = switch["times"]
            if not isinstance(times, int) or isinstance(times, bool) or times < 1:
                raise ValueError("times must be a positive integer")
        with self._lock:
            if switch is None:
                self._switches.pop((server, key), None)
            else:
                self._switches[(server, key)] = copy.deepcopy(switch)

    def clear(self, server: str | None = None) -> None:
        with self._lock:
            for key in [k for k in self._switches if server is None or k[0] == server]:
                del self._switches[key]

    def snapshot(self) -> dict:
        with self._lock:
            return {f"{s}:{k}": copy.deepcopy(v) for (s, k), v in self._switches.items()}

    def take(self, server: str, keys: list[str]) -> tuple[str, dict] | None:
        """The first switch set under one of keys (in order), counted as used once."""
        with self._lock:
            for key in keys:
                switch = self._switches.get((server, key))
                if switch is None:
                    continue
                used = copy.deepcopy(switch)
                if "times" in switch:
                    switch["times"] -= 1
                    if switch["times"] <= 0:
                        del self._switches[(server, key)]
                return key, used
            return None
