"""Fault switches. A switch is a JSON object set under a key (a request kind of the web
API, or a resource or resource kind of the patch server). It applies to every matching
request, or to the next "times" ones and then removes itself; with "skip" it first lets
that many matching requests pass untouched."""

from __future__ import annotations

import copy
import threading
import time


class Switchboard:
    def __init__(self):
        self._lock = threading.Lock()
        self._switches: dict[tuple[str, str], dict] = {}
        # When each switch was first applied (time.monotonic()), for switches that last a while.
        self._first_used: dict[tuple[str, str], float] = {}

    def set(self, server: str, key: str, switch: dict | None) -> None:
        if switch is not None and not isinstance(switch, dict):
            raise ValueError("a switch is a JSON object")
        if switch is not None and "times" in switch:
            times = switch["times"]
            if not isinstance(times, int) or isinstance(times, bool) or times < 1:
                raise ValueError("times must be a positive integer")
        if switch is not None and "skip" in switch:
            skip = switch["skip"]
            if not isinstance(skip, int) or isinstance(skip, bool) or skip < 0:
                raise ValueError("skip must be a non-negative integer")
        with self._lock:
            self._first_used.pop((server, key), None)
            if switch is None:
                self._switches.pop((server, key), None)
            else:
                self._switches[(server, key)] = copy.deepcopy(switch)

    def clear(self, server: str | None = None) -> None:
        with self._lock:
            for key in [k for k in self._switches if server is None or k[0] == server]:
                del self._switches[key]
                self._first_used.pop(key, None)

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
                if switch.get("skip", 0) > 0:
                    switch["skip"] -= 1
                    return None
                self._first_used.setdefault((server, key), time.monotonic())
                used = copy.deepcopy(switch)
                if "times" in switch:
                    switch["times"] -= 1
                    if switch["times"] <= 0:
                        # The time of first use stays: the request that used the switch up still
                        # asks for it. Setting or clearing the key forgets it.
                        del self._switches[(server, key)]
                return key, used
            return None

    def seconds_since_first_use(self, server: str, key: str) -> float | None:
        """How long ago the switch now set under key was first applied; None if never."""
        with self._lock:
            first = self._first_used.get((server, key))
        return None if first is None else time.monotonic() - first
