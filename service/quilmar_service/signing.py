"""Ed25519 signatures of the launcher executables the patch server offers.

The signed message binds the file to the name it is served under: the ASCII bytes of the
name ("quilmar-launcher-5.0.11.dat"), one zero byte, then the file's bytes. A file signed for
one version therefore does not verify when it is served as another."""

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


def signed_message(name: str, data: bytes) -> bytes:
    return name.encode("ascii") + b"\x00" + data


def sign(key: ed25519.Ed25519PrivateKey, name: str, data: bytes) -> bytes:
    return key.sign(signed_message(name, data))
