"""A small demo game: a few game-data files and one launcher-data file, built into
the patch tree with the revisions the demo data file announces."""

from __future__ import annotations

import hashlib
from pathlib import Path

CLIENT_BLOCK_SIZE = 65536
LAUNCHER_BLOCK_SIZE = 4096
REVISION = "demo-1"

_CONFIG_DIST = """-- Companion AI configuration (demo template)
AI_FOLLOW_DISTANCE = 3
AI_ATTACK_MODE = "defensive"
"""
_SELECTED_MOD_DIST = """-- Selected companion AI module (demo template)
SELECTED_MOD = "default"
"""
_LICENSE = """Quilmar Launcher demo data set.
This file only exists so that the launcher's own data set has something to patch.
"""


def pseudo_random(size: int, seed: str) -> bytes:
    """Deterministic filler, so every demo run serves the same blocks."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{counter}".encode()).digest()
        counter += 1
    return bytes(out[:size])


def client_files() -> dict[str, bytes]:
    return {
        "gamedata/data.qzp": pseudo_random(300_000, "data.qzp"),
        "gamedata/qodata/custom.qzp": pseudo_random(40_000, "custom.qzp"),
        "gamedata/qodata/skin.qzp": pseudo_random(20_000, "skin.qzp"),
        # Beside the client, where the launcher fingerprints it for the report.
        "gamedata/orid.dll": pseudo_random(12_345, "orid.dll"),
        "gamedata/AI/quilmar/Config_dist.lua": _CONFIG_DIST.encode(),
        "gamedata/AI/quilmar/SelectedMod_dist.lua": _SELECTED_MOD_DIST.encode(),
    }


# What the demo installs where the data file's filters do not reach: orid.dll lies beside the
# client, where the launcher fingerprints it. Added with the demo alone, so that an update of the
# tests, which serve the same data file without the demo, leaves whatever a test puts there alone.
_CLIENT_FILTERS = [{"pattern": "^gamedata/orid\\.dll$", "type": "manage"}]


def launcher_files() -> dict[str, bytes]:
    return {"licenses/quilmar-demo.txt": _LICENSE.encode()}


def _write_tree(root: Path, files: dict[str, bytes]) -> None:
    for relative, data in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def build_demo(service) -> dict:
    source = service.workdir / "demo-source"
    _write_tree(source / "client", client_files())
    _write_tree(source / "launcher", launcher_files())
    filters = service.data_snapshot().get("clientversion", {}).get("gamedata_filters", [])
    service.set_client_version(gamedata_filters=filters + _CLIENT_FILTERS)
    return {
        "client": service.build_patchdb(source / "client", "client", CLIENT_BLOCK_SIZE, REVISION),
        "launcher": service.build_patchdb(source / "launcher", "launcher", LAUNCHER_BLOCK_SIZE, REVISION),
    }
