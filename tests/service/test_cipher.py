"""The service's cipher, key agreement and encodings, checked against OpenSSL's command
line tool, which shares no code with either side."""

import hashlib
import subprocess

import pytest
from cryptography.hazmat.primitives import serialization

from conftest import MUST_HAPPEN_WITHIN
from quilmar_service import cipher
from quilmar_service.cipher import FormatError

KEY = bytes(range(32))
IV = bytes(range(100, 116))


def openssl(*args, data=b""):
    result = subprocess.run(["openssl", *args], input=data, capture_output=True, timeout=MUST_HAPPEN_WITHIN, check=True)
    return result.stdout


def openssl_encrypt(plain, key=KEY, iv=IV, nopad=False):
    extra = ["-nopad"] if nopad else []
    return openssl("enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex(), "-nosalt", *extra, data=plain)


@pytest.mark.parametrize("plain", [b"abc", b"0123456789abcdef", b"x" * 100, "Élodie ∑".encode(), b""],
                         ids=["three bytes", "one whole block", "hundred bytes", "non-ASCII", "empty"])
def test_encryption_matches_openssl(plain):
    expected = cipher.b64_lines(IV + openssl_encrypt(plain))
    assert cipher.encrypt(KEY, plain, iv=IV) == expected
    assert cipher.decrypt_bytes(KEY, expected) == plain


@pytest.mark.parametrize("plain, characters", [(b"abc", [44]), (b"0123456789abcdef", [64]), (b"y" * 60, [72, 36])],
                         ids=["abc is IV and one block", "16 bytes gain a padding block", "two lines"])
def test_cipher_text_line_format(plain, characters):
    text = cipher.encrypt(KEY, plain)
    lines = text.split("\n")
    assert lines[-1] == ""
    assert [len(line) for line in lines[:-1]] == characters


def test_91_bytes_make_two_lines_of_72_and_52():
    assert [len(line) for line in cipher.b64_lines(bytes(91)).split("\n")] == [72, 52, 0]


def _raw_text(padded_plain):
    return cipher.b64_lines(IV + openssl_encrypt(padded_plain, nopad=True))


@pytest.mark.parametrize("text, reason", [
    (_raw_text(b"abc" + bytes([13]) * 12 + bytes([12])), "bad padding bytes"),
    (_raw_text(b"abc" + bytes(13)), "bad padding length 0"),
    (_raw_text(b"a" * 15 + bytes([17])), "bad padding length 17"),
    (cipher.b64_lines(IV), "shorter than IV and one block"),
    (cipher.b64_lines(IV + bytes(24)), "not a whole number of blocks"),
    (cipher.encrypt(KEY, b"abc", iv=IV).rstrip("\n"), "does not end with a line break"),
    (cipher.encrypt(KEY, b"y" * 60, iv=IV).replace("\n", "", 1), "has 108 characters"),
    (cipher.encrypt(KEY, b"abc", iv=IV).replace("\n", "\r\n"), "Base64"),
    (cipher.encrypt(KEY, b"abc", iv=IV)[:-3] + "1=\n", "non-canonical Base64"),
], ids=["padding bytes differ", "padding byte 0", "padding byte 17", "IV only", "partial block",
        "no closing line break", "long first line", "CR LF line ends", "stray bits before padding"])
def test_strict_decryption_rejects(text, reason):
    with pytest.raises(FormatError, match=reason):
        cipher.decrypt(KEY, text)


def test_key_agreement_matches_openssl(tmp_path):
    for name in ("server", "client"):
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", str(tmp_path / f"{name}.pem"))
        openssl("pkey", "-in", str(tmp_path / f"{name}.pem"), "-pubout", "-outform", "DER",
                "-out", str(tmp_path / f"{name}.der"))
    openssl("pkeyutl", "-derive", "-inkey", str(tmp_path / "server.pem"), "-peerkey", str(tmp_path / "client.der"),
            "-keyform", "PEM", "-peerform", "DER", "-out", str(tmp_path / "secret.bin"))
    expected = openssl("dgst", "-sha256", "-binary", str(tmp_path / "secret.bin"))

    server = serialization.load_pem_private_key((tmp_path / "server.pem").read_bytes(), password=None)
    client_public = cipher.load_client_public_key((tmp_path / "client.der").read_bytes())
    assert cipher.derive_session_key(server, client_public) == expected
    assert len(expected) == 32


@pytest.mark.parametrize("options, reason", [
    (["-conv_form", "compressed"], "named-curve uncompressed"),
    (["-param_enc", "explicit"], "public key is not"),
], ids=["compressed point", "explicit curve parameters"])
def test_client_key_must_be_named_curve_uncompressed(tmp_path, options, reason):
    openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(tmp_path / "k.pem"))
    der = openssl("ec", "-in", str(tmp_path / "k.pem"), "-pubout", "-outform", "DER", *options)
    with pytest.raises(FormatError, match=reason):
        cipher.load_client_public_key(der)


def test_client_key_of_another_curve_is_refused(tmp_path):
    openssl("ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out", str(tmp_path / "k.pem"))
    der = openssl("ec", "-in", str(tmp_path / "k.pem"), "-pubout", "-outform", "DER")
    with pytest.raises(FormatError, match="P-256"):
        cipher.load_client_public_key(der)


def test_default_openssl_p256_key_is_accepted(tmp_path):
    openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(tmp_path / "k.pem"))
    der = openssl("ec", "-in", str(tmp_path / "k.pem"), "-pubout", "-outform", "DER")
    assert len(der) == 91
    cipher.load_client_public_key(der)


@pytest.mark.parametrize("raw, decoded", [
    ("abc-._~019", "abc-._~019"),
    ("%2B%2F%0A%3D", "+/\n="),
    ("%E2%82%AC%20x", "€ x"),
    ("", ""),
])
def test_canonical_percent_encoding_decodes(raw, decoded):
    assert cipher.decode_component(raw) == decoded
    assert cipher.percent_encode(decoded) == raw


@pytest.mark.parametrize("raw", ["a+b", "%2b", "a/b", "%41", "a b", "%0a", "%FF", "%zz"],
                         ids=["plus for space", "lower-case hex", "unencoded slash", "encoded letter",
                              "raw space", "lower-case line break", "not UTF-8", "not hex"])
def test_non_canonical_percent_encoding_is_refused(raw):
    with pytest.raises(FormatError):
        cipher.decode_component(raw)


def test_fingerprint_of_abc():
    expected = "02:a8:03:00:00:00:a9:99:3e:36:47:06:81:6a:ba:3e:25:71:78:50:c2:6c:9c:d0:d8:9d"
    assert cipher.fingerprint_of(b"abc") == expected
    assert cipher.parse_fingerprint(expected) == {"size": 3, "sha1": hashlib.sha1(b"abc").hexdigest()}


@pytest.mark.parametrize("text", [
    "02:a9:03:00:00:00:a9:99:3e:36:47:06:81:6a:ba:3e:25:71:78:50:c2:6c:9c:d0:d8:9d",
    "02:A8:03:00:00:00:a9:99:3e:36:47:06:81:6a:ba:3e:25:71:78:50:c2:6c:9c:d0:d8:9d",
    "02:a8:03:00:00:00:a9:99",
], ids=["wrong check byte", "upper-case hex", "too short"])
def test_malformed_fingerprints_are_refused(text):
    with pytest.raises(FormatError):
        cipher.parse_fingerprint(text)
