#!/usr/bin/python3
"""Start the local Quilmar service (web API, patch server, web pages, control endpoint).

Prints one JSON line (or, with --announce env, shell export lines) once it is ready,
then serves until stdin reaches end of file, the "stop" command arrives, the parent
process given by --parent-pid ends, SIGINT/SIGTERM arrives or --lifetime runs out.
See README.md beside this file.
"""

from __future__ import annotations

import argparse
import json
import os
import shlex
import signal
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from quilmar_service.demo import build_demo  # noqa: E402
from quilmar_service.service import Service  # noqa: E402

_out_lock = threading.Lock()


def emit(line: str) -> None:
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def env_lines(info: dict) -> list[str]:
    variables = {
        "QUILMAR_API_HOST": info["api_host"],
        "QUILMAR_PATCH_URL": info["patch_url"],
        "QUILMAR_WEB_HOST": info["web_host"],
        "QUILMAR_CA_FILE": info["ca_file"],
    }
    return [f"export {name}={shlex.quote(value)}" for name, value in variables.items()]


def read_commands(service: Service, eof: threading.Event) -> None:
    try:
        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                command = json.loads(line)
            except ValueError:
                emit(json.dumps({"ok": False, "error": "not JSON"}))
                continue
            emit(json.dumps(service.handle_command(command), ensure_ascii=False))
            if service.stop_request.is_set():
                break
    except (BrokenPipeError, OSError):
        pass
    finally:
        eof.set()


def parent_alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--workdir", help="folder for certificates, journal and patch tree (default: a new temporary folder)")
    parser.add_argument("--data", help="data file with accounts, servers, notice and versions (default: demo/data.json)")
    parser.add_argument("--demo", action="store_true", help="build the demo game into the patch tree")
    parser.add_argument("--announce", choices=("json", "env"), default=None,
                        help="what to print when ready (default: json; env with --demo)")
    parser.add_argument("--no-stdin", action="store_true",
                        help="do not read commands from stdin (and do not stop at its end)")
    parser.add_argument("--parent-pid", type=int, help="stop when this process has ended")
    parser.add_argument("--lifetime", type=float, default=None,
                        help="stop after this many seconds; 0 for no limit (default: 3600, 0 with --demo)")
    parser.add_argument("--signing-key", help="Ed25519 private key (PEM) for launcher signatures")
    parser.add_argument("--offer-http2", action="store_true",
                        help="offer HTTP/2 before HTTP/1.1 in the TLS handshake (ALPN); the servers speak "
                             "HTTP/1.1 only, so a client that takes the offer fails")
    args = parser.parse_args()

    workdir = args.workdir or tempfile.mkdtemp(prefix="quilmar-service-")
    announce = args.announce or ("env" if args.demo else "json")
    lifetime = args.lifetime if args.lifetime is not None else (0 if args.demo else 3600)

    service = Service(workdir, args.data, args.signing_key, offer_http2=args.offer_http2)
    if args.demo:
        build_demo(service)
    info = service.start()

    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: service.stop_request.set())
    # SIGPIPE stays ignored: a client that drops a request (a time limit, an abort) must not end
    # the service; a closed stdout ends the command reader below instead.

    if announce == "json":
        emit(json.dumps(info))
    else:
        emit("# Quilmar local service is ready; point the launcher at it with:")
        for line in env_lines(info):
            emit(line)
        emit(f"# control: {info['control_url']}/command   journal: {info['journal_file']}")

    stdin_eof = threading.Event()
    if not args.no_stdin:
        threading.Thread(target=read_commands, args=(service, stdin_eof), daemon=True).start()

    started = time.monotonic()
    while not service.stop_request.wait(0.25):
        if stdin_eof.is_set():
            break
        if args.parent_pid and not parent_alive(args.parent_pid):
            break
        if lifetime and time.monotonic() - started > lifetime:
            break
    service.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
