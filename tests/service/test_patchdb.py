"""The patch-database builder, checked against coreutils' sha1sum and split."""

import json
import math
import subprocess

import pytest

from conftest import MUST_HAPPEN_WITHIN, PYTHON, SERVICE_DIR
from quilmar_service.patchdb import block_resource, build_patchdb

BLOCK = 1000
FILES = {
    "empty.bin": b"",
    "one.bin": b"\x01",
    "exact.bin": bytes(range(256)) * 7 + bytes(208),  # exactly two blocks
    "longer.bin": b"z" * (2 * BLOCK + 1),
    "sub/dir/same-as-exact.bin": bytes(range(256)) * 7 + bytes(208),
    "données/é.txt": "non-ASCII path".encode(),
}


def sha1sum(path):
    out = subprocess.run(["sha1sum", str(path)], capture_output=True, text=True, timeout=MUST_HAPPEN_WITHIN, check=True).stdout
    return out.split()[0]


def split_sha1s(path, tmp_path):
    pieces = tmp_path / "pieces"
    if pieces.exists():
        for old in pieces.iterdir():
            old.unlink()
    pieces.mkdir(exist_ok=True)
    subprocess.run(["split", "-b", str(BLOCK), "-a", "4", "-d", str(path), str(pieces / "p")], timeout=MUST_HAPPEN_WITHIN, check=True)
    return [sha1sum(p) for p in sorted(pieces.iterdir())]


@pytest.fixture
def built(tmp_path):
    source = tmp_path / "source"
    for relative, data in FILES.items():
        (source / relative).parent.mkdir(parents=True, exist_ok=True)
        (source / relative).write_bytes(data)
    root = tmp_path / "patch"
    summary = build_patchdb(source, root, "client", BLOCK, "rev-1", prefix="gamedata/")
    return source, root, summary


def test_entries_match_sha1sum_and_split(built, tmp_path):
    source, root, summary = built
    document = json.loads((root / "client.qpdb").read_text(encoding="utf-8"))
    entries = {e["path"]: e for e in document["patchdb"]["files"]}
    assert sorted(entries) == sorted("gamedata/" + p for p in FILES)
    for relative in FILES:
        entry = entries["gamedata/" + relative]
        path = source / relative
        assert entry["checksum"] == sha1sum(path)
        assert entry["size"] == len(FILES[relative])
        assert len(entry["blocks"]) == math.ceil(len(FILES[relative]) / BLOCK)
        assert entry["blocks"] == (split_sha1s(path, tmp_path) if FILES[relative] else [])
    assert summary["files"] == len(FILES)


def test_every_block_lies_at_its_two_level_path_and_is_stored_once(built):
    _, root, summary = built
    document = json.loads((root / "client.qpdb").read_text(encoding="utf-8"))
    ids = {block for entry in document["patchdb"]["files"] for block in entry["blocks"]}
    stored = sorted(p for p in (root / "blocks").rglob("*") if p.is_file())
    assert len(stored) == len(ids) == summary["blocks_written"]
    for block_id in ids:
        path = root / "blocks" / block_id[0:2] / block_id[2:4] / f"{block_id}.qpbdata"
        assert sha1sum(path) == block_id


def test_document_layout_and_key_order(built):
    _, root, _ = built
    text = (root / "client.qpdb").read_text(encoding="utf-8")
    document = json.loads(text)
    assert list(document) == ["version", "patchdb"]
    assert document["version"] == 1
    assert list(document["patchdb"]) == ["version", "block_size", "files"]
    assert document["patchdb"]["version"] == "rev-1"
    assert document["patchdb"]["block_size"] == BLOCK
    assert all(list(e) == ["checksum", "path", "size", "blocks"] for e in document["patchdb"]["files"])
    assert '\n    "patchdb": {\n        "version": "rev-1",' in text
    assert "gamedata/données/é.txt" in text  # UTF-8, not \u escapes


def test_rebuild_with_new_content_replaces_the_database(built):
    source, root, _ = built
    (source / "one.bin").write_bytes(b"\x02" * 5)
    build_patchdb(source, root, "client", BLOCK, "rev-2", prefix="gamedata/")
    document = json.loads((root / "client.qpdb").read_text(encoding="utf-8"))
    entry = next(e for e in document["patchdb"]["files"] if e["path"] == "gamedata/one.bin")
    assert document["patchdb"]["version"] == "rev-2"
    assert entry["checksum"] == sha1sum(source / "one.bin")


@pytest.mark.parametrize("kwargs, message", [
    ({"target": "client", "block_size": 0}, "invalid block size"),
    ({"target": "other", "block_size": 10}, "unknown database"),
], ids=["zero block size", "unknown target"])
def test_invalid_arguments(tmp_path, kwargs, message):
    (tmp_path / "s").mkdir()
    with pytest.raises(ValueError, match=message):
        build_patchdb(tmp_path / "s", tmp_path / "p", version="v", **kwargs)


def test_missing_source_folder(tmp_path):
    with pytest.raises(ValueError, match="does not exist"):
        build_patchdb(tmp_path / "none", tmp_path / "p", "client", 10, "v")


def test_block_resource_of_a_short_id_has_no_sub_folders():
    assert block_resource("abc") == "/blocks/abc.qpbdata"
    assert block_resource("abcd12") == "/blocks/ab/cd/abcd12.qpbdata"


def test_command_line_builds_the_launcher_database(tmp_path):
    (tmp_path / "s").mkdir()
    (tmp_path / "s" / "a.txt").write_bytes(b"hello")
    result = subprocess.run([PYTHON, "-B", str(SERVICE_DIR / "build_patchdb.py"), str(tmp_path / "s"),
                             str(tmp_path / "p"), "--target", "launcher", "--block-size", "4", "--version", "L1"],
                            capture_output=True, text=True, timeout=MUST_HAPPEN_WITHIN)
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout)["blocks"] == 2
    document = json.loads((tmp_path / "p" / "launcher.qpdb").read_text())
    assert document["patchdb"]["files"][0]["checksum"] == sha1sum(tmp_path / "s" / "a.txt")


def test_command_line_reports_bad_arguments(tmp_path):
    result = subprocess.run([PYTHON, "-B", str(SERVICE_DIR / "build_patchdb.py"), str(tmp_path / "none"),
                             str(tmp_path / "p"), "--target", "client", "--block-size", "4", "--version", "v"],
                            capture_output=True, text=True, timeout=MUST_HAPPEN_WITHIN)
    assert result.returncode == 2
    assert "does not exist" in result.stderr
