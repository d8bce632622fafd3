"""Session cryptography of the web API, as the server sees it.

Key agreement: ECDH on P-256, session key = SHA-256 of the raw shared secret.
Cipher text: Base64 (standard alphabet, padded) of IV (16 bytes) + AES-256-CBC
ciphertext of the PKCS#7-padded plain text, cut into lines of 72 characters, each
line closed by "\\n". The readers here are strict on purpose: a launcher that writes
a slightly wrong format must be caught, not forgiven.
"""

from __future__ import annotations

import base64
import binascii
import hashlib
import os
import re
import string
import urllib.parse

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

LINE_LENGTH = 72
BLOCK = 16
P256_SPKI_LENGTH = 91

_UNRESERVED = frozenset((string.ascii_letters + string.digits + "-._~").encode("ascii"))
_UUID_WITH_BRACES = re.compile(r"^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$")


class FormatError(ValueError):
    """A value the launcher sent is not in the agreed format."""


# --- Base64 in 72-character lines -------------------------------------------------

def b64_lines(data: bytes) -> str:
    text = base64.b64encode(data).decode("ascii")
    return "".join(text[i:i + LINE_LENGTH] + "\n" for i in range(0, len(text), LINE_LENGTH))


def parse_b64_lines(text: str) -> bytes:
    """Decode Base64 text that must be in the exact line format."""
    if not text:
        raise FormatError("empty Base64 text")
    if not text.endswith("\n"):
        raise FormatError("Base64 text does not end with a line break")
    lines = text[:-1].split("\n")
    for index, line in enumerate(lines):
        last = index == len(lines) - 1
        if not last and len(line) != LINE_LENGTH:
            raise FormatError(f"Base64 line {index} has {len(line)} characters, expected {LINE_LENGTH}")
        if last and not 1 <= len(line) <= LINE_LENGTH:
            raise FormatError(f"last Base64 line has {len(line)} characters")
    joined = "".join(lines)
    if len(joined) % 4:
        raise FormatError("Base64 text length is not a multiple of 4")
    try:
        data = base64.b64decode(joined, validate=True)
    except (binascii.Error, ValueError) as exc:
        raise FormatError(f"invalid Base64: {exc}") from None
    # b64decode accepts non-canonical trailing bits; the encoder never writes them.
    if base64.b64encode(data).decode("ascii") != joined:
        raise FormatError("non-canonical Base64")
    return data


# --- AES-256-CBC with PKCS#7 -------------------------------------------------------

def pkcs7_pad(data: bytes) -> bytes:
    n = BLOCK - len(data) % BLOCK
    return data + bytes([n]) * n


def pkcs7_unpad_strict(data: bytes) -> bytes:
    if not data or len(data) % BLOCK:
        raise FormatError("padded text is not a whole number of blocks")
    n = data[-1]
    if not 1 <= n <= BLOCK:
        raise FormatError(f"bad padding length {n}")
    if data[-n:] != bytes([n]) * n:
        raise FormatError("bad padding bytes")
    return data[:-n]


def aes_cbc_encrypt_raw(key: bytes, iv: bytes, plain: bytes) -> bytes:
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return encryptor.update(pkcs7_pad(plain)) + encryptor.finalize()


def aes_cbc_decrypt_raw(key: bytes, iv: bytes, cipher_bytes: bytes) -> bytes:
    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    return pkcs7_unpad_strict(decryptor.update(cipher_bytes) + decryptor.finalize())


def encrypt(key: bytes, plain: str | bytes, iv: bytes | None = None) -> str:
    if isinstance(plain, str):
        plain = plain.encode("utf-8")
    if iv is None:
        iv = os.urandom(BLOCK)
    if len(key) != 32 or len(iv) != BLOCK:
        raise ValueError("AES-256-CBC needs a 32-byte key and a 16-byte IV")
    return b64_lines(iv + aes_cbc_encrypt_raw(key, iv, plain))


def decrypt_bytes(key: bytes, text: str) -> bytes:
    raw = parse_b64_lines(text)
    if len(raw) < 2 * BLOCK:
        raise FormatError(f"cipher text of {len(raw)} bytes is shorter than IV and one block")
    if (len(raw) - BLOCK) % BLOCK:
        raise FormatError(f"cipher text of {len(raw) - BLOCK} bytes is not a whole number of blocks")
    return aes_cbc_decrypt_raw(key, raw[:BLOCK], raw[BLOCK:])


def decrypt(key: bytes, text: str) -> str:
    plain = decrypt_bytes(key, text)
    try:
        return plain.decode("utf-8")
    except UnicodeDecodeError:
        raise FormatError("decrypted text is not UTF-8") from None


# --- Key agreement -----------------------------------------------------------------

def load_client_public_key(der: bytes) -> ec.EllipticCurvePublicKey:
    """The launcher's key must be a P-256 SubjectPublicKeyInfo with a named curve and an
    uncompressed point, which is what a default OpenSSL encoding gives."""
    try:
        key = serialization.load_der_public_key(der)
    except (ValueError, TypeError) as exc:
        raise FormatError(f"public key is not DER SubjectPublicKeyInfo: {exc}") from None
    if not isinstance(key, ec.EllipticCurvePublicKey) or not isinstance(key.curve, ec.SECP256R1):
        raise FormatError("public key is not an EC P-256 key")
    canonical = key.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
    if der != canonical or len(der) != P256_SPKI_LENGTH:
        raise FormatError(f"public key is not in the named-curve uncompressed encoding ({len(der)} bytes)")
    return key


def public_der(key: ec.EllipticCurvePrivateKey) -> bytes:
    return key.public_key().public_bytes(serialization.Encoding.DER,
                                         serialization.PublicFormat.SubjectPublicKeyInfo)


def derive_session_key(own: ec.EllipticCurvePrivateKey, peer: ec.EllipticCurvePublicKey) -> bytes:
    return hashlib.sha256(own.exchange(ec.ECDH(), peer)).digest()


def new_key_pair() -> ec.EllipticCurvePrivateKey:
    return ec.generate_private_key(ec.SECP256R1())


# --- Form and query encoding -------------------------------------------------------

def percent_encode(value: str | bytes) -> str:
    if isinstance(value, str):
        value = value.encode("utf-8")
    return "".join(chr(b) if b in _UNRESERVED else f"%{b:02X}" for b in value)


def split_form(raw: str) -> list[tuple[str, str]]:
    """Split "k=v&k=v" keeping the raw (still encoded) keys and values in order."""
    if raw == "":
        return []
    items = []
    for part in raw.split("&"):
        key, sep, value = part.partition("=")
        if not sep:
            raise FormatError(f"form item without '=': {part!r}")
        items.append((key, value))
    return items


def decode_component(raw: str) -> str:
    """Decode one form or query component that must be in canonical encoding: every
    byte but the unreserved ones written as %XX with upper-case hex digits."""
    try:
        data = urllib.parse.unquote_to_bytes(raw)
    except Exception as exc:  # noqa: BLE001 - any decoding failure is a format fault
        raise FormatError(f"bad percent-encoding: {exc}") from None
    if percent_encode(data) != raw:
        raise FormatError(f"not canonically percent-encoded: {raw[:80]!r}")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        raise FormatError("percent-decoded value is not UTF-8") from None


# --- Values inside the encrypted fields --------------------------------------------

def parse_fingerprint(text: str) -> dict:
    """A file fingerprint: 26 bytes as colon-separated lower-case hex; 0x02, a check
    byte making all bytes sum to 0 mod 256, the size (4 bytes, little-endian), SHA-1."""
    parts = text.split(":")
    if len(parts) != 26 or any(not re.fullmatch(r"[0-9a-f]{2}", p) for p in parts):
        raise FormatError("fingerprint is not 26 colon-separated lower-case hex bytes")
    data = bytes(int(p, 16) for p in parts)
    if data[0] != 0x02:
        raise FormatError("fingerprint does not start with 02")
    if sum(data) % 256:
        raise FormatError("fingerprint check byte is wrong")
    return {"size": int.from_bytes(data[2:6], "little"), "sha1": data[6:].hex()}


def fingerprint_of(data: bytes) -> str:
    body = bytearray([0x02, 0]) + (len(data) & 0xFFFFFFFF).to_bytes(4, "little") + hashlib.sha1(data).digest()
    body[1] = (-sum(body)) % 256
    return ":".join(f"{b:02x}" for b in body)


def is_install_id(text: str) -> bool:
    return bool(_UUID_WITH_BRACES.match(text))
