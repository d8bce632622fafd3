"""The whole local service: three HTTPS servers, a plain-HTTP control endpoint on
loopback, the journal, the switches, the data file and the patch tree."""

from __future__ import annotations

import collections
import copy
import json
import shutil
import ssl
import threading
from pathlib import Path

from . import certs, patchdb, signing
from .api_server import ApiHandler, WebHandler
from .control import ControlHandler, dispatch
from .httpbase import LOOPBACK, ServiceHTTPServer, server_thread
from .journal import Journal
from .patch_server import PatchHandler
from .proxy import PROXIED_HOST, ProxyServer, proxy_thread
from .switches import Switchboard

SERVICE_DIR = Path(__file__).resolve().parent.parent
DEFAULT_DATA = SERVICE_DIR / "demo" / "data.json"
MAX_SESSIONS = 1000


class Service:
    def __init__(self, workdir: str | Path, data_file: str | Path | None = None,
                 signing_key_file: str | Path | None = None, offer_http2: bool = False):
        self.workdir = Path(workdir).resolve()
        self.offer_http2 = offer_http2
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.patch_root = self.workdir / "patch"
        self.patch_root.mkdir(exist_ok=True)
        self.data_file = Path(data_file) if data_file else DEFAULT_DATA
        self.data = json.loads(self.data_file.read_text(encoding="utf-8"))
        self.data_lock = threading.Lock()
        self.signing_key = signing.load_private_key(signing_key_file or signing.DEMO_PRIVATE_KEY)
        self.journal = Journal(self.workdir / "journal.jsonl")
        self.switches = Switchboard()
        self._sessions: collections.OrderedDict[str, dict] = collections.OrderedDict()
        self._sessions_lock = threading.Lock()
        # Counts release_waits: a wait ends at the first release after its request came in.
        self._releases = 0
        self._release_change = threading.Condition()
        self.stopped = threading.Event()
        # Set by the "stop" command; the process's main loop then ends the service.
        self.stop_request = threading.Event()
        self.pki = certs.make_test_pki(self.workdir / "tls", PROXIED_HOST)
        self._servers: dict[str, ServiceHTTPServer] = {}
        self._proxy: ProxyServer | None = None
        self._threads: list[threading.Thread] = []

    # --- life cycle --------------------------------------------------------------------

    def start(self) -> dict:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.minimum_version = ssl.TLSVersion.TLSv1_2
        tls.load_cert_chain(self.pki["cert_file"], self.pki["key_file"])
        if self.offer_http2:
            tls.set_alpn_protocols(["h2", "http/1.1"])
        for name, handler, context in (("api", ApiHandler, tls), ("patch", PatchHandler, tls),
                                       ("web", WebHandler, tls), ("control", ControlHandler, None)):
            server = ServiceHTTPServer(handler, context, self)
            self._servers[name] = server
            self._threads.append(server_thread(server, f"quilmar-{name}"))
        self._proxy = ProxyServer(self)
        self._threads.append(proxy_thread(self._proxy))
        return self.announcement()

    def announcement(self) -> dict:
        ports = {name: server.port for name, server in self._servers.items()}
        return {
            "event": "ready",
            "api_host": f"{LOOPBACK}:{ports['api']}",
            "patch_url": f"https://{LOOPBACK}:{ports['patch']}",
            "web_host": f"{LOOPBACK}:{ports['web']}",
            "control_url": f"http://{LOOPBACK}:{ports['control']}",
            "proxy_url": f"http://{LOOPBACK}:{self._proxy.port}",
            "proxied_patch_url": f"https://{PROXIED_HOST}:{ports['patch']}",
            "ca_file": self.pki["ca_file"],
            "workdir": str(self.workdir),
            "patch_root": str(self.patch_root),
            "journal_file": self.journal.path,
            "signing_public_key": signing.public_hex(self.signing_key),
        }

    def stop(self) -> None:
        if self.stopped.is_set():
            return
        with self._release_change:
            self.stopped.set()
            self._release_change.notify_all()
        servers = [*self._servers.values(), *([self._proxy] if self._proxy else [])]
        for server in servers:
            server.shutdown()
        for server in servers:
            server.server_close()
        for thread in self._threads:
            thread.join(timeout=5)

    def release_count(self) -> int:
        with self._release_change:
            return self._releases

    def wait_for_release(self, seconds: float, releases_seen: int) -> None:
        """Sleeps until a release later than releases_seen, the service's stop, or seconds. A
        request takes its count when it comes in, so a test that found it in the journal and
        released it ends its waits even where they had not begun yet."""
        with self._release_change:
            self._release_change.wait_for(lambda: self._releases > releases_seen or self.stopped.is_set(),
                                          timeout=seconds)

    def release_waits(self) -> None:
        with self._release_change:
            self._releases += 1
            self._release_change.notify_all()

    # --- data --------------------------------------------------------------------------

    def data_snapshot(self) -> dict:
        with self.data_lock:
            return copy.deepcopy(self.data)

    def update_data(self, changes: dict, replace: bool = False) -> None:
        with self.data_lock:
            if replace:
                self.data = copy.deepcopy(changes)
            else:
                for key, value in changes.items():
                    if value == "$absent":
                        self.data.pop(key, None)
                    else:
                        self.data[key] = copy.deepcopy(value)

    def set_client_version(self, **fields) -> None:
        with self.data_lock:
            self.data.setdefault("clientversion", {}).update(copy.deepcopy(fields))

    def find_master(self, email: str | None, password: str | None) -> dict | None:
        if not email or password is None:
            return None
        with self.data_lock:
            for master in self.data.get("masters", []):
                if master.get("email") == email and master.get("password") == password:
                    return copy.deepcopy(master)
        return None

    def find_master_game_account(self, mid, g_id: str | None) -> dict | None:
        if mid is None or g_id is None:
            return None
        with self.data_lock:
            for master in self.data.get("masters", []):
                if master.get("mid") != mid:
                    continue
                for account in master.get("gameaccounts", []):
                    if f"{account['aid']:08d}{account['uid']}" == g_id:
                        return copy.deepcopy(account)
        return None

    def find_guest_account(self, uid: str | None, password: str | None) -> dict | None:
        if not uid or password is None:
            return None
        with self.data_lock:
            for master in self.data.get("masters", []):
                for account in master.get("gameaccounts", []):
                    if account.get("uid") == uid and account.get("password") == password:
                        return copy.deepcopy(account)
        return None

    # --- sessions ----------------------------------------------------------------------

    def add_session(self, session_id: str, key: bytes) -> None:
        with self._sessions_lock:
            self._sessions[session_id] = {"key": key, "master": None}
            while len(self._sessions) > MAX_SESSIONS:
                self._sessions.popitem(last=False)

    def get_session(self, session_id: str) -> dict | None:
        with self._sessions_lock:
            session = self._sessions.get(session_id)
            return dict(session) if session else None

    def set_session_master(self, session_id: str, mid: int) -> None:
        with self._sessions_lock:
            if session_id in self._sessions:
                self._sessions[session_id]["master"] = mid

    def drop_sessions(self) -> None:
        with self._sessions_lock:
            self._sessions.clear()

    # --- patch tree --------------------------------------------------------------------

    def build_patchdb(self, source, target: str, block_size: int, version: str, prefix: str = "",
                      with_mtime: bool = False, set_revision: bool = True) -> dict:
        summary = patchdb.build_patchdb(source, self.patch_root, target, block_size, version, prefix, with_mtime)
        if set_revision:
            self.set_client_version(**{("gamedata_rev" if target == "client" else "launcherdata_rev"): version})
        return summary

    def place_launcher(self, version, source: str | None = None, content: bytes | None = None,
                       announce: bool = True, signature: bytes | None = None) -> dict:
        triple = patchdb.parse_version(version)
        if (source is None) == (content is None):
            raise ValueError("give exactly one of source and content")
        target = self.patch_root / patchdb.launcher_resource(triple).lstrip("/")
        target.parent.mkdir(parents=True, exist_ok=True)
        if source is not None:
            shutil.copyfile(source, target)
        else:
            patchdb.write_atomic(target, content)
        sig_file = target.with_name(target.name + ".sig")
        if signature is not None:
            patchdb.write_atomic(sig_file, signature)
        elif sig_file.exists():
            sig_file.unlink()
        if announce:
            self.set_client_version(launcher_ver=list(triple))
        data = target.read_bytes()
        served_signature = signature if signature is not None else signing.sign(self.signing_key, target.name, data)
        return {
            "file": str(target),
            "resource": patchdb.launcher_resource(triple),
            "signature_resource": patchdb.launcher_resource(triple) + ".sig",
            "size": len(data),
            "signature_hex": served_signature.hex(),
        }

    def handle_command(self, command: dict) -> dict:
        return dispatch(self, command)
