#!/usr/bin/python3
"""Stand-in for the game client, its replay viewer and the AI configuration program.

Installed under the name of the program it replaces. It records how it was started
(arguments, working folder, time, process ids, the descriptors it was given and what each
names) as one JSON line in the file named by
QUILMAR_STANDIN_RECORD (default: standin-record.jsonl in its working folder), then
lingers for a short, bounded time so that a test can see it outlive the launcher, and
records its end. It never writes to standard output or standard error: the launcher
gives started programs no pipes.

QUILMAR_STANDIN_LINGER_MS   how long to linger (default 1500, at most 600000)
QUILMAR_STANDIN_RELEASE     a file whose appearance ends the lingering early
QUILMAR_STANDIN_EXIT_CODE   exit code (default 0)
"""

import datetime
import json
import os
import signal
import sys
import time

# Long enough that a stand-in a test lets go itself (QUILMAR_STANDIN_RELEASE) never ends on its
# own first, however slowly a loaded machine runs the test; still bounded if nobody lets it go.
MAX_LINGER_MS = 600_000


def now_text():
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z"


def record(path, entry):
    try:
        with open(path, "a", encoding="utf-8") as handle:
            handle.write(json.dumps(entry, ensure_ascii=False) + "\n")
    except OSError:
        pass


def given_descriptors():
    """Each descriptor the program was started with and what it names ("/dev/null",
    "pipe:[...]", a path), read before the stand-in opens anything of its own."""
    listing = os.open("/proc/self/fd", os.O_RDONLY | os.O_DIRECTORY)
    try:
        numbers = sorted(int(name) for name in os.listdir(listing) if int(name) != listing)
        given = {}
        for number in numbers:
            try:
                given[str(number)] = os.readlink(f"/proc/self/fd/{number}")
            except OSError:
                pass
        return given
    finally:
        os.close(listing)


def int_env(name, default):
    try:
        return int(os.environ.get(name, default))
    except ValueError:
        return default


def main():
    descriptors = given_descriptors()
    # The parent's end must not end us, and a closed pipe must not kill us.
    for signum in (signal.SIGHUP, signal.SIGPIPE):
        signal.signal(signum, signal.SIG_IGN)
    devnull = open(os.devnull, "w")
    sys.stdout = devnull
    sys.stderr = devnull

    cwd = os.getcwd()
    path = os.environ.get("QUILMAR_STANDIN_RECORD") or os.path.join(cwd, "standin-record.jsonl")
    base = {
        "program": os.path.basename(sys.argv[0]),
        "program_path": os.path.abspath(sys.argv[0]),
        "pid": os.getpid(),
    }
    record(path, {**base, "event": "start", "time": now_text(), "args": sys.argv[1:], "cwd": cwd,
                  "ppid": os.getppid(), "descriptors": descriptors})

    linger_ms = min(max(int_env("QUILMAR_STANDIN_LINGER_MS", 1500), 0), MAX_LINGER_MS)
    release = os.environ.get("QUILMAR_STANDIN_RELEASE")
    deadline = time.monotonic() + linger_ms / 1000.0
    released = False
    while time.monotonic() < deadline:
        if release and os.path.exists(release):
            released = True
            break
        time.sleep(0.05)
    record(path, {**base, "event": "end", "time": now_text(), "released": released,
                  "ppid": os.getppid()})
    return int_env("QUILMAR_STANDIN_EXIT_CODE", 0)


if __name__ == "__main__":
    sys.exit(main())
