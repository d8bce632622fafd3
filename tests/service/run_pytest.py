"""Runs the local service's tests. pytest's "no tests collected" (exit 5) counts as a
failure here: a suite that silently finds nothing must not pass."""

import os
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent

if __name__ == "__main__":
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    sys.dont_write_bytecode = True
    code = pytest.main([str(HERE), "-q", "-p", "no:cacheprovider", "--rootdir", str(HERE), *sys.argv[1:]])
    sys.exit(1 if code == 5 else int(code))
