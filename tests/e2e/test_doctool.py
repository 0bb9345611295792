"""doctool on real files: encrypt, decrypt and inspect through the program's own modules.

The executables that hold a document are small fixtures built with the document resource
compiled in (tests/unit/storage); writing the resource into a copy of the program is the
saving code's business and is tested with it.
"""
import json
import unicodedata

import pytest

from conftest import TOOLS, run_wine, win_path

DOCTOOL = TOOLS / "doctool.exe"
GOLDEN_PASSWORD = "Zlatý klíč"
GOLDEN_TEXT = "Golden document\r\nŽluťoučký kůň úpěl ďábelské ódy.\r\n".encode()
SMALL = ["--memory", "256", "--passes", "1", "--lanes", "2"]


def doctool(*args, timeout=120):
    return run_wine(DOCTOOL, *[win_path(a) if hasattr(a, "resolve") else a for a in args], timeout=timeout)


def password_file(folder, password, form="NFC", name="pw"):
    path = folder / name
    path.write_bytes(unicodedata.normalize(form, password).encode())
    return path


def inspect(path):
    result = doctool("inspect", "--in", path)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.strip().splitlines()
    assert len(lines) == 1, result.stdout
    return json.loads(lines[0])


def test_round_trip_with_the_password_typed_in_either_form(tmp_path):
    text = "První řádek\r\nsecond line 🔑\r\n\r\n".encode() * 50
    (tmp_path / "in.txt").write_bytes(text)
    composed = password_file(tmp_path, "Příliš žluťoučký kůň", "NFC", "composed")
    decomposed = password_file(tmp_path, "Příliš žluťoučký kůň", "NFD", "decomposed")
    assert composed.read_bytes() != decomposed.read_bytes()

    result = doctool("encrypt", "--password-file", composed, "--in", tmp_path / "in.txt",
                     "--out", tmp_path / "doc.bin", *SMALL)
    assert result.returncode == 0, result.stderr
    locked = (tmp_path / "doc.bin").read_bytes()
    assert locked[:8] == b"TESSARY\0" and len(locked) == 4096 + 119
    assert "první".encode() not in locked

    info = inspect(tmp_path / "doc.bin")
    assert info["container"] == "bare" and info["kind"] == "locked"
    assert info["header"]["memoryKiB"] == 256 and info["header"]["passes"] == 1
    assert info["header"]["lanes"] == 2 and info["header"]["deviceKind"] == 0

    result = doctool("decrypt", "--password-file", decomposed, "--in", tmp_path / "doc.bin",
                     "--out", tmp_path / "out.txt")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out.txt").read_bytes() == text


def test_default_strength_is_the_lower_one_and_an_empty_text_is_one_block(tmp_path):
    (tmp_path / "empty.txt").write_bytes(b"")
    pw = password_file(tmp_path, "x")
    assert doctool("encrypt", "--password-file", pw, "--in", tmp_path / "empty.txt",
                   "--out", tmp_path / "doc.bin").returncode == 0
    info = inspect(tmp_path / "doc.bin")
    assert (info["header"]["memoryKiB"], info["header"]["passes"], info["header"]["lanes"]) == (262144, 3, 4)
    assert info["size"] == 4096 + 119
    result = doctool("decrypt", "--password-file", pw, "--in", tmp_path / "doc.bin", "--out", tmp_path / "out.txt")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out.txt").read_bytes() == b""


def test_decrypts_the_document_inside_an_executable(tmp_path):
    pw = password_file(tmp_path, GOLDEN_PASSWORD)
    result = doctool("decrypt", "--password-file", pw, "--in", TOOLS / "payload_golden.exe",
                     "--out", tmp_path / "out.txt")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out.txt").read_bytes() == GOLDEN_TEXT


@pytest.mark.parametrize("fixture, classification, size", [
    ("payload_none.exe", "none", 0),
    ("payload_empty.exe", "none", 0),
    ("payload_golden.exe", "locked", 4215),
    ("payload_oldkind.exe", "old-device-kind", 4215),
    ("payload_damaged.exe", "damaged", 100),
    ("payload_foreign.exe", "foreign", 516),
])
def test_inspect_classifies_executables(fixture, classification, size):
    info = inspect(TOOLS / fixture)
    assert info["container"] == "executable"
    assert (info["kind"], info["size"]) == (classification, size)
    if classification in ("locked", "old-device-kind"):
        assert info["header"]["salt"] == bytes(range(0xA0, 0xC0)).hex()
        assert info["header"]["gcmNonce"] == bytes(range(0x10, 0x1C)).hex()
        assert info["header"]["xchachaNonce"] == bytes(range(0x20, 0x38)).hex()
    else:
        assert info["header"] is None


def test_refuses_altered_documents_with_the_result_code(tmp_path):
    pw = password_file(tmp_path, GOLDEN_PASSWORD)
    golden = (TOOLS.parent / "tests" / "unit" / "storage" / "payload-fixtures" / "golden.bin").read_bytes()
    cases = {
        "wrong-password": (golden, password_file(tmp_path, GOLDEN_PASSWORD + "!", name="other"), 12),
        "body-byte": (golden[:2000] + bytes([golden[2000] ^ 1]) + golden[2001:], pw, 12),
        "last-byte": (golden[:-1] + bytes([golden[-1] ^ 0x80]), pw, 12),
        "salt-byte": (golden[:19] + bytes([golden[19] ^ 1]) + golden[20:], pw, 12),
        # doctool cannot ask a hardware key for its response.
        "device-0-to-2": (golden[:18] + b"\x02" + golden[19:], pw, 2),
        "truncated": (golden[:118], pw, 11),
        "version-4": (golden[:8] + b"\x04" + golden[9:], pw, 11),
        # The older hardware-key kind is refused before the password is even read.
        "old-kind": (golden[:18] + b"\x01" + golden[19:], tmp_path / "no-such-password-file", 15),
    }
    for name, (data, password, code) in cases.items():
        (tmp_path / name).write_bytes(data)
        out = tmp_path / f"{name}.txt"
        result = doctool("decrypt", "--password-file", password, "--in", tmp_path / name, "--out", out)
        assert result.returncode == code, f"{name}: {result.stderr}"
        assert not out.exists(), f"{name}: output written"
        assert result.stderr.strip().count("\n") == 0 and result.stderr.startswith("doctool: ")


def test_bad_usage_and_unreadable_files_exit_with_2(tmp_path):
    pw = password_file(tmp_path, "pw")
    (tmp_path / "text.txt").write_bytes(b"text")
    (tmp_path / "latin1.txt").write_bytes("caf\xe9".encode("latin-1"))
    cases = [
        [],
        ["frobnicate"],
        ["encrypt", "--in", tmp_path / "text.txt", "--out", tmp_path / "o"],
        ["encrypt", "--password-file", pw, "--in", tmp_path / "text.txt", "--out", tmp_path / "o", "--colour", "red"],
        ["encrypt", "--password-file", pw, "--in", tmp_path / "text.txt", "--out", tmp_path / "o", "--memory", "lots"],
        ["encrypt", "--password-file", pw, "--in", tmp_path / "missing.txt", "--out", tmp_path / "o"],
        ["encrypt", "--password-file", pw, "--in", tmp_path / "latin1.txt", "--out", tmp_path / "o"],
        ["decrypt", "--password-file", pw, "--in", tmp_path / "missing.bin", "--out", tmp_path / "o"],
        ["decrypt", "--password-file", pw, "--in", TOOLS / "payload_none.exe", "--out", tmp_path / "o"],
        ["inspect"],
        ["inspect", "--in", tmp_path / "missing.bin"],
    ]
    for args in cases:
        result = doctool(*args)
        assert result.returncode == 2, f"{args}: {result.returncode} {result.stderr}"
        assert result.stderr.startswith("doctool: "), args
    assert not (tmp_path / "o").exists()


def test_parameters_out_of_bounds_are_a_header_error(tmp_path):
    pw = password_file(tmp_path, "pw")
    (tmp_path / "text.txt").write_bytes(b"text")
    for params in (["--lanes", "17"], ["--memory", "2097153"], ["--memory", "127", "--lanes", "16"], ["--passes", "0"]):
        result = doctool("encrypt", "--password-file", pw, "--in", tmp_path / "text.txt",
                         "--out", tmp_path / "o", *params)
        assert result.returncode == 11, f"{params}: {result.stderr}"
    assert not (tmp_path / "o").exists()


def test_inspect_tells_a_foreign_file_from_a_damaged_document(tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"just some notes\r\n")
    (tmp_path / "cut.bin").write_bytes(b"TESSARY\0\x03")
    assert inspect(tmp_path / "notes.txt")["kind"] == "foreign"
    info = inspect(tmp_path / "cut.bin")
    assert (info["container"], info["kind"], info["header"]) == ("bare", "damaged", None)
