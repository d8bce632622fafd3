"""Builds a patch database and its data blocks from a folder.

The database is the JSON document the launcher downloads as "client.qpdb" or
"launcher.qpdb"; every block is stored once, named by its SHA-1, at
"blocks/" + id[0:2] + "/" + id[2:4] + "/" + id + ".qpbdata" below the patch root.
"""

from __future__ import annotations

import hashlib
import json
import os
from pathlib import Path

DATABASE_NAMES = {"client": "client.qpdb", "launcher": "launcher.qpdb"}
FORMAT_VERSION = 1


def block_resource(block_id: str) -> str:
    if len(block_id) < 4:
        return f"/blocks/{block_id}.qpbdata"
    return f"/blocks/{block_id[0:2]}/{block_id[2:4]}/{block_id}.qpbdata"


def launcher_resource(version: tuple[int, int, int]) -> str:
    major, minor, patch = version
    return f"/launcherdata/quilmar-launcher-{major}.{minor}.{patch}.dat"


def parse_version(value) -> tuple[int, int, int]:
    if isinstance(value, str):
        parts = value.split(".")
    else:
        parts = list(value)
    if len(parts) != 3:
        raise ValueError(f"version needs three parts: {value!r}")
    result = tuple(int(p) for p in parts)
    if any(p < 0 for p in result):
        raise ValueError(f"negative version part: {value!r}")
    return result  # type: ignore[return-value]


def write_atomic(path: Path, data: bytes) -> None:
    """The patch server may be serving the old file while we write the new one."""
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    tmp.write_bytes(data)
    os.replace(tmp, path)


def _file_entry(path: Path, relative: str, block_size: int, blocks_root: Path, with_mtime: bool,
                stats: dict) -> dict:
    whole = hashlib.sha1()
    block_ids = []
    size = 0
    with path.open("rb") as handle:
        while True:
            block = handle.read(block_size)
            if not block:
                break
            size += len(block)
            whole.update(block)
            block_id = hashlib.sha1(block).hexdigest()
            block_ids.append(block_id)
            target = blocks_root / block_resource(block_id).lstrip("/")
            if not target.exists():
                write_atomic(target, block)
                stats["blocks_written"] += 1
    entry = {"checksum": whole.hexdigest(), "path": relative, "size": size, "blocks": block_ids}
    if with_mtime:
        entry["mtime"] = path.stat().st_mtime_ns // 1_000_000
    return entry


def build_patchdb(source: str | os.PathLike, patch_root: str | os.PathLike, target: str,
                  block_size: int, version: str, prefix: str = "", with_mtime: bool = False) -> dict:
    """Scan source, write the blocks and the database for target ("client" or
    "launcher") into patch_root. Paths in the database are prefix + the path relative
    to source, with "/" between elements. Returns a summary."""
    if target not in DATABASE_NAMES:
        raise ValueError(f"unknown database {target!r}; use one of {sorted(DATABASE_NAMES)}")
    if not isinstance(block_size, int) or block_size < 1 or block_size > 0x7FFFFFFF:
        raise ValueError(f"invalid block size {block_size!r}")
    if not isinstance(version, str):
        raise ValueError("version must be a text")
    source = Path(source)
    patch_root = Path(patch_root)
    if not source.is_dir():
        raise ValueError(f"source folder does not exist: {source}")
    stats = {"blocks_written": 0}
    files = []
    for path in sorted(p for p in source.rglob("*") if p.is_file()):
        relative = prefix + path.relative_to(source).as_posix()
        files.append(_file_entry(path, relative, block_size, patch_root, with_mtime, stats))
    document = {
        "version": FORMAT_VERSION,
        "patchdb": {"version": version, "block_size": block_size, "files": files},
    }
    db_path = patch_root / DATABASE_NAMES[target]
    write_atomic(db_path, json.dumps(document, indent=4, ensure_ascii=False).encode("utf-8"))
    return {
        "database": str(db_path),
        "resource": "/" + DATABASE_NAMES[target],
        "files": len(files),
        "blocks": sum(len(f["blocks"]) for f in files),
        "blocks_written": stats["blocks_written"],
        "version": version,
        "block_size": block_size,
    }
