#!/usr/bin/python3
"""Build a patch database and its blocks from a folder.

    build_patchdb.py SOURCE PATCH_ROOT --target client|launcher --block-size N --version REV [--prefix P]

Writes PATCH_ROOT/client.qpdb (or launcher.qpdb) and the blocks under PATCH_ROOT/blocks.
"""

import argparse
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from quilmar_service.patchdb import build_patchdb  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source")
    parser.add_argument("patch_root")
    parser.add_argument("--target", choices=("client", "launcher"), required=True)
    parser.add_argument("--block-size", type=int, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--prefix", default="", help="text put before every relative path, e.g. gamedata/")
    parser.add_argument("--mtime", action="store_true", help="record modification times")
    args = parser.parse_args()
    try:
        summary = build_patchdb(args.source, args.patch_root, args.target, args.block_size, args.version,
                                args.prefix, args.mtime)
    except ValueError as exc:
        sys.stderr.write(f"build_patchdb: {exc}\n")
        return 2
    print(json.dumps(summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
