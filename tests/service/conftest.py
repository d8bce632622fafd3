"""Fixtures for the local service's own tests: a running service in a temporary
folder, driven over its stdin control channel, and HTTPS clients that trust its CA."""

from __future__ import annotations

import http.client
import json
import re
import select
import ssl
import subprocess
import sys
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
SERVICE_DIR = REPO / "service"
PYTHON = "/usr/bin/python3"
sys.path.insert(0, str(SERVICE_DIR))


def must_happen_within() -> float:
    """How long a test waits for what must happen (a start, a reply, a record), in seconds: the
    bound of tests/support/wait_bounds.h, which the C++ tests wait by too. Only waits that show
    something does not happen are short."""
    text = (REPO / "tests" / "support" / "wait_bounds.h").read_text(encoding="utf-8")
    found = re.search(r"must_happen_within = std::chrono::(minutes|seconds)\((\d+)\)", text)
    if found is None:
        raise RuntimeError("tests/support/wait_bounds.h names no must_happen_within")
    return float(found.group(2)) * (60 if found.group(1) == "minutes" else 1)


MUST_HAPPEN_WITHIN = must_happen_within()
# How long the service holds what a test must not wait for, in seconds: ten times the bound, as in
# tests/support/wait_bounds.h, so that a client that waited for the hold cannot pass.
HELD_PAST_THE_BOUND = 10 * MUST_HAPPEN_WITHIN
READY_TIMEOUT = MUST_HAPPEN_WITHIN
REPLY_TIMEOUT = MUST_HAPPEN_WITHIN


class RunningService:
    def __init__(self, workdir: Path, *extra: str):
        self.workdir = workdir
        self.log = open(workdir / "service.log", "wb")
        self.process = subprocess.Popen(
            [PYTHON, str(SERVICE_DIR / "serve.py"), "--workdir", str(workdir / "svc"), "--lifetime", "1800", "--announce", "json", *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)
        self._buffer = b""
        self._next_id = 0
        self.info = json.loads(self._read_line(READY_TIMEOUT))
        assert self.info["event"] == "ready"
        self.tls = ssl.create_default_context(cafile=self.info["ca_file"])

    def _read_line(self, timeout: float) -> str:
        deadline = time.monotonic() + timeout
        while b"\n" not in self._buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no line from the service")
            ready, _, _ = select.select([self.process.stdout], [], [], remaining)
            if ready:
                chunk = self.process.stdout.read1(65536)
                if not chunk:
                    raise EOFError("service closed its stdout")
                self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line.decode("utf-8")

    def command(self, cmd: str, **fields) -> dict:
        self._next_id += 1
        message = {"cmd": cmd, "id": self._next_id, **fields}
        self.process.stdin.write((json.dumps(message) + "\n").encode("utf-8"))
        self.process.stdin.flush()
        while True:
            reply = json.loads(self._read_line(REPLY_TIMEOUT))
            if reply.get("id") == self._next_id:
                return reply

    def ok(self, cmd: str, **fields) -> dict:
        reply = self.command(cmd, **fields)
        assert reply["ok"], reply
        return reply

    def journal(self, server: str | None = None) -> list[dict]:
        fields = {"server": server} if server else {}
        return self.ok("journal", **fields)["journal"]

    def connection(self, which: str, host: str | None = None, timeout: float = MUST_HAPPEN_WITHIN) -> http.client.HTTPSConnection:
        address = self.info["api_host"] if which == "api" else (
            self.info["web_host"] if which == "web" else self.info["patch_url"].removeprefix("https://"))
        name, port = address.split(":")
        return http.client.HTTPSConnection(host or name, int(port), context=self.tls, timeout=timeout)

    def get(self, which: str, target: str, headers: dict | None = None, timeout: float = MUST_HAPPEN_WITHIN):
        connection = self.connection(which, timeout=timeout)
        try:
            connection.request("GET", target, headers=headers if headers is not None else
                               {"User-Agent": "Quilmar-Launcher v.5.0.10 (Linux; Test)"})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def stop(self) -> int:
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=MUST_HAPPEN_WITHIN)
        self.process.stdout.close()
        self.log.close()
        return self.process.returncode


def read_counted(response, limit: int, seconds: float) -> tuple[int, Exception | None]:
    """Reads a body in pieces, counting them, until it ends, limit bytes are in or the time is
    up; never holds more than one piece."""
    received, deadline = 0, time.monotonic() + seconds
    try:
        while received < limit and time.monotonic() < deadline:
            piece = response.read1(1 << 20)
            if not piece:
                return received, None
            received += len(piece)
    except (http.client.HTTPException, OSError) as exc:
        return received, exc
    return received, None


@pytest.fixture
def service(tmp_path):
    running = RunningService(tmp_path)
    yield running
    running.stop()


@pytest.fixture(scope="module")
def shared_service(tmp_path_factory):
    """One service for tests that only read; each test clears switches and journal."""
    running = RunningService(tmp_path_factory.mktemp("shared"))
    yield running
    running.stop()


@pytest.fixture
def fresh(shared_service):
    shared_service.ok("clear_switches")
    shared_service.ok("clear_journal")
    yield shared_service
    shared_service.ok("clear_switches")
    shared_service.ok("release_waits")
