"""The service process: how it announces itself, the demo game, its control channels and
how it stops."""

import http.client
import json
import re
import signal
import ssl
import subprocess
import urllib.request

from conftest import HELD_PAST_THE_BOUND, MUST_HAPPEN_WITHIN, PYTHON, SERVICE_DIR, RunningService
from quilmar_service.demo import build_demo, client_files
from quilmar_service.service import Service


def test_stdin_end_stops_the_service(tmp_path):
    running = RunningService(tmp_path)
    # 0 only when the service ended by itself: stop() kills one that is still there after its
    # wait, long before the service's own lifetime would end it.
    assert running.stop() == 0


def test_stop_command(tmp_path):
    running = RunningService(tmp_path)
    running.ok("stop")
    assert running.process.wait(timeout=MUST_HAPPEN_WITHIN) == 0
    running.stop()


def test_unknown_and_malformed_commands_are_answered(service):
    assert service.command("no-such-command")["ok"] is False
    assert "key" in service.command("set_switch", server="api")["error"]
    reply = service.command("set_switch", server="mail", key="x", switch={})
    assert reply["ok"] is False and "server" in reply["error"]
    reply = service.command("set_switch", server="api", key="x", switch={"times": 0})
    assert reply["ok"] is False and "times" in reply["error"]


def test_control_endpoint_speaks_the_same_commands(service):
    request = urllib.request.Request(service.info["control_url"] + "/command",
                                     data=json.dumps({"cmd": "ping", "id": "x"}).encode(), method="POST")
    with urllib.request.urlopen(request, timeout=MUST_HAPPEN_WITHIN) as response:
        assert json.loads(response.read()) == {"ok": True, "id": "x"}
    assert service.info["control_url"].startswith("http://127.0.0.1:")


def test_parent_pid_ends_the_service(tmp_path):
    # Both outlast ten times the bound: only the parent's end can stop the service in time.
    held = str(int(HELD_PAST_THE_BOUND))
    parent = subprocess.Popen(["sleep", held])
    process = subprocess.Popen([PYTHON, "-B", str(SERVICE_DIR / "serve.py"), "--workdir", str(tmp_path),
                                "--no-stdin", "--parent-pid", str(parent.pid), "--lifetime", held],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        assert json.loads(process.stdout.readline())["event"] == "ready"
        parent.kill()
        parent.wait(timeout=MUST_HAPPEN_WITHIN)
        assert process.wait(timeout=MUST_HAPPEN_WITHIN) == 0
    finally:
        for child in (parent, process):
            if child.poll() is None:
                child.kill()
                child.wait(timeout=MUST_HAPPEN_WITHIN)
        process.stdout.close()


def test_demo_prints_the_environment_and_serves_the_demo_game(tmp_path):
    process = subprocess.Popen([PYTHON, "-B", str(SERVICE_DIR / "serve.py"), "--demo", "--workdir", str(tmp_path),
                                "--lifetime", str(int(HELD_PAST_THE_BOUND))],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        variables = {}
        for _ in range(10):
            line = process.stdout.readline()
            if line.startswith("export "):
                name, _, value = line[len("export "):].strip().partition("=")
                variables[name] = value
            if line.startswith("# control"):
                break
        assert sorted(variables) == ["QUILMAR_API_HOST", "QUILMAR_CA_FILE", "QUILMAR_PATCH_URL", "QUILMAR_WEB_HOST"]
        assert variables["QUILMAR_PATCH_URL"].startswith("https://127.0.0.1:")
        assert variables["QUILMAR_API_HOST"].startswith("127.0.0.1:")
        context = ssl.create_default_context(cafile=variables["QUILMAR_CA_FILE"])
        host, port = variables["QUILMAR_PATCH_URL"].removeprefix("https://").split(":")
        connection = http.client.HTTPSConnection(host, int(port), context=context, timeout=MUST_HAPPEN_WITHIN)
        connection.request("GET", "/client.qpdb", headers={"User-Agent": "demo"})
        document = json.loads(connection.getresponse().read())
        connection.close()
        assert document["patchdb"]["version"] == "demo-1"
        assert len(document["patchdb"]["files"]) == 6
        assert {f["path"] for f in document["patchdb"]["files"]} >= {"gamedata/data.qzp", "gamedata/qodata/custom.qzp"}
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=MUST_HAPPEN_WITHIN) == 0
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=MUST_HAPPEN_WITHIN)
        process.stdout.close()


def test_demo_filters_manage_the_demo_files_and_spare_what_the_launcher_writes(tmp_path):
    # As the demo serves them: the data file's, with what the demo adds for its own files.
    service = Service(tmp_path / "svc")
    build_demo(service)
    filters = service.data_snapshot()["clientversion"]["gamedata_filters"]

    def classify(path):
        # The launcher's rule: the first filter whose expression is found anywhere decides.
        for entry in filters:
            if re.search(entry["pattern"], path):
                return entry["type"]
        return "ignore"

    assert all(classify(path) == "manage" for path in client_files())
    for written_by_launcher in ("gamedata/quilmar-client.qldb", "gamedata/AI/quilmar/Config.lua",
                                "gamedata/qlnc.dat", "gamedata/SaveData/OptionInfo.lua"):
        assert classify(written_by_launcher) == "ignore", written_by_launcher
