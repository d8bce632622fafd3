"""Ed25519 signatures of the launcher executables the patch server offers."""

from __future__ import annotations

from pathlib import Path

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519

SERVICE_DIR = Path(__file__).resolve().parent.parent
DEMO_PRIVATE_KEY = SERVICE_DIR / "demo_keys" / "launcher_signing_ed25519.pem"
DEMO_PUBLIC_HEX = SERVICE_DIR / "demo_keys" / "launcher_signing_ed25519.pub.hex"


def load_private_key(path: str | Path = DEMO_PRIVATE_KEY) -> ed25519.Ed25519PrivateKey:
    key = serialization.load_pem_private_key(Path(path).read_bytes(), password=None)
    if not isinstance(key, ed25519.Ed25519PrivateKey):
        raise ValueError(f"{path} does not hold an Ed25519 private key")
    return key


def public_hex(key: ed25519.Ed25519PrivateKey) -> str:
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()


def sign(key: ed25519.Ed25519PrivateKey, data: bytes) -> bytes:
    return key.sign(data)
