"""quillcrest-read, the native reader, on documents the program's own save code wrote under
Wine: a password document and a hardware-key document (answered by the board emulator on a
pty), opened natively byte for byte; every way of failing gives its exit code and one line;
the text never lands on a terminal by accident."""
import hashlib
import json
import os
import pty
import select
import shutil
import subprocess
import tempfile
import time
import unicodedata
from pathlib import Path

import pytest

from conftest import BIN, EXE, TOOLS, run_wine, win_path
from pico_board import Board, build_emulator
from test_pico import prepared_otp, response_of

READER = Path(os.environ.get("QC_READER", BIN.resolve().parents[1] / "native" / "bin" / "quillcrest-read"))
DOCTOOL = TOOLS / "doctool.exe"
PASSWORD = "Heslo čtečky 🔑"
SECRET = bytes(range(0x20, 0x40))
# Small Argon2 costs keep the fixtures quick; the strength is carried in the header.
COSTS = ["--memory", "2048", "--passes", "1", "--lanes", "2"]
TEXT = ("První řádek\r\nSecond line with ünïcödé and a tab\t.\r\n" + "x" * 5000 + "\r\n\r\nend").encode()

pytestmark = pytest.mark.skipif(not READER.exists(), reason=f"the native reader is not built ({READER})")


def doctool(*args):
    result = run_wine(DOCTOOL, *[win_path(a) if isinstance(a, Path) else a for a in args], timeout=120)
    assert result.returncode == 0, (args, result.stderr)
    return result


def save_copy(folder, payload, name):
    """A copy of the program holding `payload`, written by the program's own save code."""
    target = folder / name
    doctool("save", "--source", EXE, "--target", target, "--in", payload)
    return target


@pytest.fixture(scope="module")
def docs():
    folder = Path(tempfile.mkdtemp(prefix="qc-reader-"))
    (folder / "pw").write_bytes(PASSWORD.encode())
    (folder / "text.txt").write_bytes(TEXT)
    doctool("encrypt", "--password-file", folder / "pw", "--in", folder / "text.txt", "--out",
            folder / "plain.bin", *COSTS)
    salt = hashlib.sha256(b"reader salt").digest()
    challenge = json.loads(doctool("challenge", "--password-file", folder / "pw", "--salt", salt.hex(),
                                   *COSTS).stdout)["challenge"]
    doctool("encrypt", "--password-file", folder / "pw", "--in", folder / "text.txt", "--out", folder / "key.bin",
            "--salt", salt.hex(), *COSTS, "--device-response", response_of(SECRET, bytes.fromhex(challenge)))
    yield {"folder": folder, "password": save_copy(folder, folder / "plain.bin", "notes.exe"),
           "device": save_copy(folder, folder / "key.bin", "keyed.exe"), "pw": folder / "pw"}
    shutil.rmtree(folder, ignore_errors=True)


def reader(*args, **kwargs):
    return subprocess.run([str(READER), *map(str, args)], capture_output=True, timeout=120, **kwargs)


def one_line(result):
    lines = result.stderr.decode().strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("quillcrest-read: "), result.stderr
    return lines[0]


def test_inspect_tells_the_kind_and_strength_without_asking(docs):
    info = json.loads(reader("inspect", docs["password"], stdin=subprocess.DEVNULL).stdout)
    assert info["kind"] == "password" and info["in_program"] is True
    assert (info["memory_kib"], info["passes"], info["lanes"]) == (2048, 1, 2)
    assert info["needs_hardware_key"] is False and info["strength"] == "custom"
    assert info["size"] == (docs["folder"] / "plain.bin").stat().st_size
    info = json.loads(reader("inspect", docs["device"]).stdout)
    assert info["kind"] == "hardware-key" and info["needs_hardware_key"] is True
    none = reader("inspect", EXE)
    assert none.returncode == 2 and json.loads(none.stdout)["kind"] == "none"


def test_password_document_opens_byte_for_byte(docs, tmp_path):
    out = tmp_path / "text.txt"
    result = reader("open", docs["password"], "--password-file", docs["pw"], "--out", out)
    assert result.returncode == 0, result.stderr
    assert out.read_bytes() == TEXT
    assert (out.stat().st_mode & 0o077) == 0, "the text is readable by its owner only"
    # To a pipe the text goes to standard output; the settings come as JSON on their own.
    piped = reader("open", docs["password"], "--password-file", docs["pw"])
    assert piped.returncode == 0 and piped.stdout == TEXT
    settings = json.loads(reader("open", docs["password"], "--password-file", docs["pw"], "--settings").stdout)
    assert set(settings) >= {"window_width", "font_name", "lock_minutes", "language"}
    # The same source built for Windows opens it the same under Wine.
    windows_out = tmp_path / "windows.txt"
    result = run_wine(BIN / "quillcrest-read.exe", "open", win_path(docs["password"]), "--password-file",
                      win_path(docs["pw"]), "--out", win_path(windows_out), timeout=120)
    assert result.returncode == 0, result.stderr
    assert windows_out.read_bytes() == TEXT
    # Typed with separate accents (as some keyboards give them), the password still opens it:
    # the reader normalises as the program does, on Linux too.
    decomposed = tmp_path / "pw-nfd"
    decomposed.write_bytes(unicodedata.normalize("NFD", PASSWORD).encode())
    assert decomposed.read_bytes() != docs["pw"].read_bytes()
    result = reader("open", docs["password"], "--password-file", decomposed)
    assert result.returncode == 0 and result.stdout == TEXT, result.stderr


def test_hardware_key_document_opens_with_the_board(docs, tmp_path):
    folder = Path(tempfile.mkdtemp(prefix="qc-reader-board-"))
    (folder / "board").mkdir()
    board = Board(build_emulator(folder), folder, "board", prepared_otp(tmp_path / "otp", SECRET))
    try:
        out = tmp_path / "text.txt"
        proc = subprocess.Popen([str(READER), "open", str(docs["device"]), "--password-file", str(docs["pw"]),
                                 "--out", str(out), "--device", str(folder / "board" / "host")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        board.press_when("C ", timeout=60)
        stdout, stderr = proc.communicate(timeout=60)
        assert proc.returncode == 0, stderr
        assert "Press the button" in stderr.decode()
        assert out.read_bytes() == TEXT
        # Without its board, or with a port that is none: exit code 3 or 2, one line.
        missing = reader("open", docs["device"], "--password-file", docs["pw"], "--out", tmp_path / "x")
        assert missing.returncode == 2 and "--device" in one_line(missing)
        gone = reader("open", docs["device"], "--password-file", docs["pw"], "--out", tmp_path / "x",
                      "--device", tmp_path / "no-such-port")
        assert gone.returncode == 3 and "no-such-port" in one_line(gone)
        assert not (tmp_path / "x").exists()
    finally:
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)


def test_every_failure_has_its_exit_code_and_one_line(docs, tmp_path):
    program = docs["password"].read_bytes()
    at = program.rindex(b"TESSARY\0")  # the document resource, after the code's own copy of the magic
    tampered = bytearray(program)
    tampered[at + 300] ^= 0x01
    (tmp_path / "tampered.exe").write_bytes(tampered)
    (tmp_path / "truncated.exe").write_bytes(program[:at + 1000])
    (tmp_path / "wrong-pw").write_bytes(b"not the password")
    (tmp_path / "notes.txt").write_bytes(b"just a text file\r\n" * 20)
    shutil.copy(EXE, tmp_path / "empty.exe")
    cases = [
        ("wrong password", docs["password"], tmp_path / "wrong-pw", 1, "wrong password"),
        ("tampered byte", tmp_path / "tampered.exe", docs["pw"], 1, "damaged"),
        ("truncated file", tmp_path / "truncated.exe", docs["pw"], 1, "damaged"),
        ("program without a document", tmp_path / "empty.exe", docs["pw"], 2, "without a document"),
        ("not a program", tmp_path / "notes.txt", docs["pw"], 2, "neither a copy of the program"),
        ("missing file", tmp_path / "nothing.exe", docs["pw"], 2, "cannot read"),
    ]
    for what, path, password, code, words in cases:
        out = tmp_path / f"{what}.txt"
        result = reader("open", path, "--password-file", password, "--out", out)
        assert result.returncode == code, (what, result.stderr)
        assert words in one_line(result), what
        assert not out.exists(), what
        assert [p.name for p in tmp_path.iterdir() if p.name.startswith(out.name)] == [], "no temporary left"
        assert result.stdout == b"", what


def run_on_terminal(args, answer=None, timeout=60):
    """Runs the reader with a pseudo-terminal as its controlling terminal and standard
    output; types `answer` at the password prompt. Returns (exit code, all terminal output)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(str(READER), [str(READER), *map(str, args)])
    seen = b""
    typed = answer is None
    end = time.monotonic() + timeout
    status = None
    poller = select.poll()  # the suite's process may hold more descriptors than select() takes
    poller.register(fd, select.POLLIN)
    while time.monotonic() < end:
        if poller.poll(200):
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            seen += chunk
        if not typed and b"Password: " in seen:
            os.write(fd, answer.encode() + b"\n")
            typed = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), seen


def test_the_text_never_lands_on_a_terminal_by_accident(docs, tmp_path):
    code, seen = run_on_terminal(["open", docs["password"], "--password-file", docs["pw"]])
    assert code == 2 and b"--to-terminal" in seen
    assert TEXT[:20] not in seen and b"x" * 100 not in seen
    code, seen = run_on_terminal(["open", docs["password"], "--password-file", docs["pw"], "--to-terminal"])
    assert code == 0 and b"x" * 100 in seen
    # The password is asked on the terminal and not shown as it is typed.
    out = tmp_path / "typed.txt"
    code, seen = run_on_terminal(["open", docs["password"], "--out", out], answer=PASSWORD)
    assert code == 0, seen
    assert b"Password: " in seen and PASSWORD.encode() not in seen
    assert out.read_bytes() == TEXT


def test_out_naming_the_document_itself_is_refused_before_anything_is_written(docs, tmp_path):
    doc = tmp_path / "doc.exe"
    shutil.copy(docs["password"], doc)
    os.link(doc, tmp_path / "hard.exe")
    (tmp_path / "soft.exe").symlink_to(doc)
    (tmp_path / "sub").mkdir()
    before = sorted(p.name for p in tmp_path.iterdir())
    program = doc.read_bytes()
    for what, out in [("the same path", doc), ("another spelling", tmp_path / "sub" / ".." / "doc.exe"),
                      ("a hard link", tmp_path / "hard.exe"), ("a symbolic link", tmp_path / "soft.exe")]:
        result = reader("open", doc, "--password-file", docs["pw"], "--out", out)
        assert result.returncode == 2, (what, result.stderr)
        assert "itself" in one_line(result), what
        assert doc.read_bytes() == program, what
        assert sorted(p.name for p in tmp_path.iterdir()) == before, what
    # The same document opened to a file of its own still works.
    result = reader("open", tmp_path / "hard.exe", "--password-file", docs["pw"], "--out", tmp_path / "text.txt")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "text.txt").read_bytes() == TEXT and doc.read_bytes() == program


def test_a_file_larger_than_any_program_copy_is_refused_without_reading_it(docs, tmp_path):
    big = tmp_path / "big.exe"
    with open(big, "wb") as f:
        f.truncate(0xFFFFFFFF + 1)  # sparse: nothing is really written
    for args in (["inspect", big], ["open", big, "--password-file", docs["pw"], "--out", tmp_path / "out.txt"]):
        result = reader(*args)
        assert result.returncode == 2, result.stderr
        assert "too large" in one_line(result)
    assert not (tmp_path / "out.txt").exists()


def test_running_out_of_memory_is_exit_code_two_and_one_line(docs, tmp_path):
    if b"__asan_init" not in READER.read_bytes():
        pytest.skip("the allocation limit needs the sanitizer build of the reader")
    # The sanitizer's allocator refuses every block over 1 MiB: the program copy cannot be
    # read into memory, and a bare document's key derivation (2 MiB) cannot get its memory.
    env = dict(os.environ, ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=1:detect_leaks=0")
    assert docs["password"].stat().st_size > 1 << 20
    bare = docs["folder"] / "plain.bin"
    for what, path, words in [("program copy", docs["password"], "not enough memory"),
                              ("bare document", bare, "not enough memory")]:
        out = tmp_path / f"{what}.txt"
        result = reader("open", path, "--password-file", docs["pw"], "--out", out, env=env)
        assert result.returncode == 2, (what, result.stderr)
        # The sanitizer says each refused allocation on a line of its own; the reader's is one.
        own = [line for line in result.stderr.decode().splitlines() if not line.startswith("==")]
        assert len(own) == 1 and own[0].startswith("quillcrest-read: ") and words in own[0], (what, own)
        assert not out.exists(), what
