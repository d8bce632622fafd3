"""Control commands, spoken as one JSON object per line on the service's stdin (the
answer is one JSON line on stdout) or POSTed to the control endpoint's "/command"."""

from __future__ import annotations

import base64
import json

from .httpbase import BaseHandler
from .proxy import refusal_of


def _switch_command(service, command: dict) -> dict:
    server = command.get("server")
    if server not in ("api", "patch", "proxy"):
        raise ValueError("server must be 'api', 'patch' or 'proxy'")
    key = command.get("key")
    if not isinstance(key, str) or not key:
        raise ValueError("key must be a non-empty text")
    switch = command.get("switch")
    if server == "proxy" and isinstance(switch, dict):
        refusal_of(switch)
    service.switches.set(server, key, switch)
    return {}


def _place_launcher(service, command: dict) -> dict:
    content = command.get("content_base64")
    signature = command.get("signature_base64")
    return service.place_launcher(
        command["version"], source=command.get("source"),
        content=base64.b64decode(content) if content is not None else None,
        announce=command.get("announce", True),
        signature=base64.b64decode(signature) if signature is not None else None)


def _stop(service, command: dict) -> dict:
    service.stop_request.set()
    return {}


COMMANDS = {
    "ping": lambda s, c: {},
    "announce": lambda s, c: s.announcement(),
    "set_switch": _switch_command,
    "clear_switches": lambda s, c: (s.switches.clear(c.get("server")), {})[1],
    "switches": lambda s, c: {"switches": s.switches.snapshot()},
    "journal": lambda s, c: {"journal": s.journal.entries(c.get("server"))},
    "clear_journal": lambda s, c: (s.journal.clear(), {})[1],
    "build_patchdb": lambda s, c: s.build_patchdb(
        c["source"], c["target"], c["block_size"], c["version"], c.get("prefix", ""),
        c.get("with_mtime", False), c.get("set_revision", True)),
    "place_launcher": _place_launcher,
    "set_data": lambda s, c: (s.update_data(c["data"], c.get("replace", False)), {})[1],
    "get_data": lambda s, c: {"data": s.data_snapshot()},
    "set_client_version": lambda s, c: (s.set_client_version(**c["fields"]), {})[1],
    "release_waits": lambda s, c: (s.release_waits(), {})[1],
    "drop_sessions": lambda s, c: (s.drop_sessions(), {})[1],
    "stop": _stop,
}


def dispatch(service, command) -> dict:
    if not isinstance(command, dict):
        return {"ok": False, "error": "a command is a JSON object"}
    reply_id = command.get("id")
    name = command.get("cmd")
    handler = COMMANDS.get(name)
    if handler is None:
        result = {"ok": False, "error": f"unknown command {name!r}"}
    else:
        try:
            result = {"ok": True, **handler(service, command)}
        except (KeyError, TypeError, ValueError, OSError) as exc:
            result = {"ok": False, "error": f"{type(exc).__name__}: {exc}"}
    if reply_id is not None:
        result["id"] = reply_id
    return result


class ControlHandler(BaseHandler):
    def do_POST(self):
        if self.split_target()[0] != "/command":
            self.send_body(404, b"{}", "application/json")
            return
        try:
            command = json.loads(self.read_body() or b"null")
        except ValueError:
            command = None
        reply = dispatch(self.service, command)
        self.send_body(200, json.dumps(reply).encode("utf-8"), "application/json")

    def do_GET(self):
        if self.split_target()[0] != "/journal":
            self.send_body(404, b"{}", "application/json")
            return
        self.send_body(200, json.dumps(self.service.journal.entries()).encode("utf-8"), "application/json")
