"""The stand-in programs: what they record, that they stay silent, linger a bounded time
and outlive the process that started them."""

import json
import os
import subprocess
import time

import pytest

from conftest import MUST_HAPPEN_WITHIN, PYTHON, SERVICE_DIR

# A stand-in that the test lets go itself never ends on its own first, however slow the machine.
LINGER_UNTIL_RELEASED = "600000"


def install(folder, name):
    result = subprocess.run([PYTHON, "-B", str(SERVICE_DIR / "install_standin.py"), str(folder), name],
                            capture_output=True, text=True, timeout=MUST_HAPPEN_WITHIN)
    assert result.returncode == 0, result.stderr
    return folder / name


def records(path):
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines() if line.strip()]


def wait_for(path, event, count=1, timeout=MUST_HAPPEN_WITHIN):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [r for r in records(path) if r["event"] == event]
        if len(found) >= count:
            return found
        time.sleep(0.02)
    raise TimeoutError(f"no {event} record in {path}")


@pytest.mark.parametrize("name", ["qclient.exe", "AI/quilmar/config.exe"])
def test_records_arguments_and_folder_and_stays_silent(tmp_path, name):
    program = install(tmp_path / "game", name)
    assert os.access(program, os.X_OK)
    record_file = tmp_path / "record.jsonl"
    env = {**os.environ, "QUILMAR_STANDIN_RECORD": str(record_file), "QUILMAR_STANDIN_LINGER_MS": "0"}
    result = subprocess.run([str(program), "-t:abc", "user 1", "ü"], cwd=tmp_path, env=env,
                            capture_output=True, timeout=MUST_HAPPEN_WITHIN)
    assert result.returncode == 0
    assert result.stdout == b"" and result.stderr == b""
    start, end = records(record_file)
    assert start["event"] == "start" and end["event"] == "end"
    assert start["program"] == os.path.basename(name)
    assert start["args"] == ["-t:abc", "user 1", "ü"]
    assert start["cwd"] == str(tmp_path)
    assert start["pid"] == end["pid"]


def test_default_record_file_is_in_the_working_folder(tmp_path):
    program = install(tmp_path, "viewer")
    env = {k: v for k, v in os.environ.items() if k != "QUILMAR_STANDIN_RECORD"}
    env["QUILMAR_STANDIN_LINGER_MS"] = "0"
    (tmp_path / "cwd").mkdir()
    subprocess.run([str(program)], cwd=tmp_path / "cwd", env=env, timeout=MUST_HAPPEN_WITHIN, check=True)
    assert [r["event"] for r in records(tmp_path / "cwd" / "standin-record.jsonl")] == ["start", "end"]


def test_release_file_ends_the_lingering_early(tmp_path):
    program = install(tmp_path, "client")
    record_file = tmp_path / "record.jsonl"
    release = tmp_path / "release"
    env = {**os.environ, "QUILMAR_STANDIN_RECORD": str(record_file), "QUILMAR_STANDIN_LINGER_MS": LINGER_UNTIL_RELEASED,
           "QUILMAR_STANDIN_RELEASE": str(release)}
    process = subprocess.Popen([str(program)], cwd=tmp_path, env=env)
    try:
        wait_for(record_file, "start")
        assert process.poll() is None
        release.touch()
        # Bounded only against a hang: whether the release or the lingering ended it, the record says.
        process.wait(timeout=MUST_HAPPEN_WITHIN)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=MUST_HAPPEN_WITHIN)
    assert records(record_file)[-1]["released"] is True


def test_outlives_the_process_that_started_it(tmp_path):
    program = install(tmp_path, "client")
    record_file = tmp_path / "record.jsonl"
    release = tmp_path / "release"
    env = {**os.environ, "QUILMAR_STANDIN_RECORD": str(record_file), "QUILMAR_STANDIN_LINGER_MS": LINGER_UNTIL_RELEASED,
           "QUILMAR_STANDIN_RELEASE": str(release)}
    # The parent shell starts the stand-in with no pipes, waits (bounded) until it has
    # recorded its start, and ends, as the launcher does after starting the client. The
    # stand-in is let go only once the parent has ended.
    polls = int(MUST_HAPPEN_WITHIN / 0.02)
    script = (f"'{program}' </dev/null >/dev/null 2>&1 & echo $$; i=0; "
              f"while [ ! -s '{record_file}' ] && [ $i -lt {polls} ]; do sleep 0.02; i=$((i+1)); done")
    parent = subprocess.run(["/bin/sh", "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True,
                            timeout=MUST_HAPPEN_WITHIN)
    parent_pid = int(parent.stdout.strip())
    release.touch()
    start = wait_for(record_file, "start")[0]
    assert start["ppid"] == parent_pid
    end = wait_for(record_file, "end")[0]
    assert end["pid"] == start["pid"]
    assert end["ppid"] != parent_pid, "the stand-in should have been reparented after its parent ended"


def test_records_the_descriptors_it_was_given_and_none_of_its_own(tmp_path):
    program = install(tmp_path, "client")
    record_file = tmp_path / "record.jsonl"
    given = tmp_path / "given.txt"
    env = {**os.environ, "QUILMAR_STANDIN_RECORD": str(record_file), "QUILMAR_STANDIN_LINGER_MS": "0"}
    with open(given, "w", encoding="utf-8") as handle:
        # The stand-in runs under the interpreter named by its first line: the descriptor must
        # survive that, as one a program we start is given would.
        subprocess.run([str(program)], cwd=tmp_path, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, pass_fds=[handle.fileno()], timeout=MUST_HAPPEN_WITHIN, check=True)
        number = str(handle.fileno())
    start = records(record_file)[0]
    assert start["descriptors"] == {"0": "/dev/null", "1": "/dev/null", "2": "/dev/null", number: str(given)}
