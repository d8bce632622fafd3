#!/usr/bin/python3
"""Install the stand-in program into a folder under one or more names.

    install_standin.py FOLDER NAME [NAME...]

Each name may hold sub-folders ("AI/quilmar/config.exe"); the copies are executable.
"""

import shutil
import stat
import sys
from pathlib import Path

STANDIN = Path(__file__).resolve().parent / "standins" / "standin.py"


def install(folder, name):
    target = Path(folder) / name
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(STANDIN, target)
    mode = target.stat().st_mode
    target.chmod(mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH | stat.S_IRUSR)
    return target


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    for name in argv[2:]:
        print(install(argv[1], name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
