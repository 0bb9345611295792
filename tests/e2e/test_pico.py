"""The hardware key end to end: the program's discovery, transport and procedures (through
the picotool helper) against emulated boards that run the firmware's own protocol core
over real COM ports of the Wine prefix."""
import ctypes
import hashlib
import hmac
import json
import shutil
import tempfile
from pathlib import Path

import pytest

from conftest import ARTIFACTS, TOOLS, run_wine, screenshot, start_wine, wait_until, win_path, xdotool
from editor_session import tool
from pico_board import Board, build_emulator, register_ports, unregister_ports

PICOTOOL = TOOLS / "picotool.exe"
DOCTOOL = TOOLS / "doctool.exe"
PORTS = ["COM21", "COM22", "COM23"]
FOREIGN = ["COM25"]  # a port of another vendor's USB device
SECRET = bytes(range(0x40, 0x60))
OTHER_SECRET = bytes(range(0x41, 0x61))
CHALLENGE = hashlib.sha256(b"challenge").digest()
QUICK = ["--settle-ms", "100", "--reappear-ms", "8000", "--poll-ms", "100", "--cancel-settle-ms", "300",
         "--cancel-reappear-ms", "3000"]


def picotool(*args, timeout=60):
    result = run_wine(PICOTOOL, *args, timeout=timeout)
    lines = result.stdout.strip().splitlines()
    assert result.returncode == 0 and lines, (result.returncode, result.stdout, result.stderr)
    return json.loads(lines[-1])


def picotool_started(*args):
    return start_wine(PICOTOOL, *args)


def finished(proc, timeout=60):
    proc.wait(timeout=timeout)
    lines = proc.stdout.strip().splitlines()
    assert lines, proc.stderr
    return json.loads(lines[-1])


def response_of(secret, challenge):
    return hmac.new(secret, challenge, hashlib.sha256).hexdigest()


def prepared_otp(path, secret):
    """OTP rows of a board that was locked and holds `secret` (the core's row layout)."""
    rows = [0x4C4B, 0x4C4B] + [secret[2 * i] | secret[2 * i + 1] << 8 for i in range(16)]
    digest = hashlib.sha256(secret).digest()
    rows += [(digest[0] | digest[1] << 8) | 1, 0x5EC5]
    path.write_bytes(b"".join(r.to_bytes(2, "little") for r in rows))
    return path


@pytest.fixture(scope="module")
def pico_env():
    folder = Path(tempfile.mkdtemp(prefix="qc-pico-"))
    emulator = build_emulator(folder)
    register_ports(folder, PORTS, FOREIGN)
    yield folder, emulator
    unregister_ports(PORTS, FOREIGN)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def boards(pico_env, tmp_path):
    folder, emulator = pico_env
    started = []

    def start(port, otp=None, **options):
        board = Board(emulator, folder, port, otp or tmp_path / f"{port}-{len(started)}.otp", **options)
        started.append(board)
        return board

    yield start
    for board in started:
        board.stop()


def test_discovery_lists_the_key_ports_of_connected_boards(boards):
    boards("COM21")
    boards("COM25")
    found = picotool("list")
    ours = [p for p in found["ports"] if p.startswith("COM2")]
    # COM22 and COM23 are registered USB keys whose boards are not running: under Wine the
    # port list does not change when a pty goes away, so they are listed and fail to open.
    assert ours == ["COM21", "COM22", "COM23"]

    status = picotool("identify", "--port", "COM21")
    assert (status["name"], status["state"], status["revision"], status["trailing"]) == ("Ok", "EMPTY", 3, 1)
    assert picotool("identify", "--port", "COM22")["name"] == "IoError"

    # Exclusive opening cannot be checked here: Wine lets a second process open a COM port
    # that another holds without sharing. Windows refuses it, and the transport asks for that.


def prepare(board, secret):
    proc = picotool_started("prepare", "--secret", secret.hex(), *QUICK)
    try:
        at = board.press_when("L", timeout=30)
        board.press_when("S ", timeout=30, after=at)
        return finished(proc)
    finally:
        proc.kill()


def respond(board, challenge, *extra):
    proc = picotool_started("respond", "--challenge", challenge.hex(), *extra)
    try:
        board.press_when("C ", timeout=30)
        return finished(proc)
    finally:
        proc.kill()


def test_blank_boards_are_prepared_and_answer_by_their_secret(boards):
    first = boards("COM21")
    result = prepare(first, SECRET)
    assert result["name"] == "Ok", result
    assert result["port"] == "COM21" and not result["wasLocked"]
    assert result["phases"] == ["Searching", "PressToLock", "Locking", "PressToStore", "Storing"]
    assert picotool("identify", "--port", "COM21")["state"] == "READY"

    answer = respond(first, CHALLENGE)
    assert answer["name"] == "Ok", answer
    assert answer["response"] == response_of(SECRET, CHALLENGE)
    # A prepared board is never prepared again.
    assert picotool("prepare", "--secret", OTHER_SECRET.hex(), *QUICK)["name"] == "AlreadyPrepared"
    first.stop()

    # A second board holding the same secret answers alike; one with another secret does not.
    twin = boards("COM22")
    assert prepare(twin, SECRET)["name"] == "Ok"
    assert respond(twin, CHALLENGE)["response"] == answer["response"]
    twin.stop()
    other = boards("COM23")
    assert prepare(other, OTHER_SECRET)["name"] == "Ok"
    other_answer = respond(other, CHALLENGE)
    assert other_answer["name"] == "Ok"
    assert other_answer["response"] == response_of(OTHER_SECRET, CHALLENGE) != answer["response"]


def test_board_pulled_out_during_the_lock_press_is_prepared_once_plugged_back(boards):
    board = boards("COM21")
    proc = picotool_started("prepare", "--secret", SECRET.hex(), *QUICK)
    try:
        at = board.wait_event("rx L", timeout=30)
        board.control("unplug")
        at = board.wait_event("down", after=at)
        board.control("plug")
        at = board.press_when("L", timeout=30, after=board.wait_event("up", after=at))
        board.press_when("S ", timeout=30, after=at)
        result = finished(proc)
    finally:
        proc.kill()
    assert result["name"] == "Ok", result
    assert result["port"] == "COM21"
    assert picotool("identify", "--port", "COM21")["state"] == "READY"


def test_without_a_press_the_board_times_out_or_the_user_cancels(boards, tmp_path):
    boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET), press_timeout_ms=1500)
    result = picotool("respond", "--challenge", CHALLENGE.hex())
    assert result["name"] == "Timeout"
    assert 1400 <= result["ms"] < 6000
    # The user gives up while the board waits: the wait ends at once.
    result = picotool("respond", "--challenge", CHALLENGE.hex(), "--cancel-after", "700")
    assert result["name"] == "Cancelled"
    assert result["ms"] < 1400


@pytest.mark.parametrize("control, command, want", [
    ("fault V extra 3", "identify", "Ok"),
    ("fault V extra 4", "identify", "BadReply"),
    ("fault V old", "respond", "OldFirmware"),
    ("fault V garbage", "identify", "BadReply"),
    ("fault V overlong", "identify", "Timeout"),
    ("fault V endless", "identify", "Timeout"),
    ("fault V silent", "identify", "Timeout"),
    ("fault V vanish", "identify", "IoError"),
    ("fault C garbage", "respond", "BadReply"),
    ("fault C overlong", "respond", "BadReply"),
    ("fault C endless", "respond", "Timeout"),
    ("fault C vanish", "exchange", "IoError"),
])
def test_bad_output_from_the_board_ends_with_a_clear_error(boards, tmp_path, control, command, want):
    board = boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET), restart_ms=3000)
    board.control(control)
    board.wait_event("ok fault")
    args = {
        "identify": ["identify", "--port", "COM21"],
        "respond": ["respond", "--challenge", CHALLENGE.hex(), "--command-ms", "2500", "--cancel-after", "8000"],
        "exchange": ["exchange", "--port", "COM21", "--send", "C " + CHALLENGE.hex(), "--timeout", "5000"],
    }[command]
    result = picotool(*args, timeout=30)
    assert result["name"] == want, result
    assert result["ms"] < 4000, result


def test_failing_otp_write_is_reported_with_its_step(boards):
    board = boards("COM21")
    board.control("otp-fail 0")
    board.wait_event("ok otp-fail")
    proc = picotool_started("prepare", "--secret", SECRET.hex(), *QUICK)
    try:
        board.press_when("L", timeout=30)
        result = finished(proc)
    finally:
        proc.kill()
    assert (result["name"], result["step"]) == ("DeviceFailure", 1)


# ---- the hardware-key scheme of the document key, computed independently ----

class Argon2Context(ctypes.Structure):
    _fields_ = [("out", ctypes.c_char_p), ("outlen", ctypes.c_uint32),
                ("pwd", ctypes.c_char_p), ("pwdlen", ctypes.c_uint32),
                ("salt", ctypes.c_char_p), ("saltlen", ctypes.c_uint32),
                ("secret", ctypes.c_char_p), ("secretlen", ctypes.c_uint32),
                ("ad", ctypes.c_char_p), ("adlen", ctypes.c_uint32),
                ("t_cost", ctypes.c_uint32), ("m_cost", ctypes.c_uint32),
                ("lanes", ctypes.c_uint32), ("threads", ctypes.c_uint32),
                ("version", ctypes.c_uint32),
                ("allocate_cbk", ctypes.c_void_p), ("free_cbk", ctypes.c_void_p),
                ("flags", ctypes.c_uint32)]


def argon2id(password, salt, ad, memory_kib, passes, lanes):
    """Debian's libargon2 called directly: Argon2id 0x13 with associated data, 64 bytes."""
    lib = ctypes.CDLL("libargon2.so.1")
    out = ctypes.create_string_buffer(64)
    ctx = Argon2Context(ctypes.cast(out, ctypes.c_char_p), 64, password, len(password), salt, len(salt),
                        None, 0, ad, len(ad), passes, memory_kib, lanes, lanes, 0x13, None, None, 0)
    assert lib.argon2_ctx(ctypes.byref(ctx), 2) == 0
    return out.raw


def hkdf_sha256(ikm, salt, info, length):
    prk = hmac.new(salt, ikm, hashlib.sha256).digest()
    out, block = b"", b""
    for counter in range(1, -(-length // 32) + 1):
        block = hmac.new(prk, block + info + bytes([counter]), hashlib.sha256).digest()
        out += block
    return out[:length]


def doctool(*args):
    result = run_wine(DOCTOOL, *[win_path(a) if isinstance(a, Path) else a for a in args], timeout=120)
    return result


def test_document_key_from_the_board_agrees_with_an_independent_computation(boards, tmp_path):
    password = "Heslo s klíčem 🔑"
    salt = hashlib.sha256(b"salt").digest()
    params = ["--memory", "1024", "--passes", "2", "--lanes", "2"]
    (tmp_path / "pw").write_bytes(password.encode())

    seed = argon2id(password.encode(), salt, b"Quillcrest-Pico-v2", 1024, 2, 2)
    expected_challenge = hmac.new(seed, b"Quillcrest-Pico-v2-challenge" + salt, hashlib.sha256).digest()
    result = doctool("challenge", "--password-file", tmp_path / "pw", "--salt", salt.hex(), *params)
    assert result.returncode == 0, result.stderr
    challenge = bytes.fromhex(json.loads(result.stdout)["challenge"])
    assert challenge == expected_challenge

    # The board's answer, after its press, is HMAC-SHA256 of its secret over the challenge.
    board = boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET))
    answer = respond(board, challenge)
    assert answer["name"] == "Ok", answer
    assert answer["response"] == response_of(SECRET, challenge)

    result = doctool("key", "--password-file", tmp_path / "pw", "--salt", salt.hex(), *params,
                     "--device-response", answer["response"])
    assert result.returncode == 0, result.stderr
    key = json.loads(result.stdout)
    assert key["deviceKind"] == 2
    expected = hkdf_sha256(seed + bytes.fromhex(answer["response"]), salt, b"Quillcrest-Pico-v2-key", 64)
    assert key["material"] == expected.hex()

    # A document locked with that response opens with it, and not with another board's.
    (tmp_path / "in.txt").write_bytes("Tajný text\r\n".encode())
    result = doctool("encrypt", "--password-file", tmp_path / "pw", "--in", tmp_path / "in.txt",
                     "--out", tmp_path / "doc.bin", "--salt", salt.hex(), *params,
                     "--device-response", answer["response"])
    assert result.returncode == 0, result.stderr
    result = doctool("challenge", "--password-file", tmp_path / "pw", "--in", tmp_path / "doc.bin")
    assert json.loads(result.stdout)["challenge"] == challenge.hex()
    result = doctool("decrypt", "--password-file", tmp_path / "pw", "--in", tmp_path / "doc.bin",
                     "--out", tmp_path / "out.txt", "--device-response", answer["response"])
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out.txt").read_bytes() == "Tajný text\r\n".encode()
    wrong = response_of(OTHER_SECRET, challenge)
    result = doctool("decrypt", "--password-file", tmp_path / "pw", "--in", tmp_path / "doc.bin",
                     "--out", tmp_path / "out2.txt", "--device-response", wrong)
    assert result.returncode == 12, result.stderr  # 10 + AuthFailed


# ---- The waiting dialog (PromptForResponse), driven as a person would ----

def catalog_text(key):
    """The English text of a catalog key, with its escapes turned into characters."""
    catalog = Path(__file__).resolve().parents[2] / "resources" / "catalogs" / "en.txt"
    for line in catalog.read_text(encoding="utf-8").splitlines():
        if line.startswith(key + "="):
            return line[len(key) + 1:].replace("\\n", "\n")
    raise KeyError(key)


class Prompt:
    """One run of the prompt through picotool, and what its watcher saw of the dialog."""

    def __init__(self):
        self.proc = picotool_started("prompt", "--challenge", CHALLENGE.hex())

    def _lines(self, prefix):
        return [json.loads(l[len(prefix):]) for l in self.proc.stdout.splitlines() if l.startswith(prefix)]

    def states(self):
        return self._lines("prompt ")

    def messages(self):
        return [m["text"] for m in self._lines("message ")]

    def wait_message(self, key, timeout=20.0):
        want = catalog_text(key)
        seen = wait_until(lambda: any(s["message"] == want for s in self.states()) or self.proc.popen.poll() is not None,
                          timeout)
        assert seen and self.proc.popen.poll() is None, (key, self.proc.stdout, self.proc.stderr)
        return self.states()[-1]

    def click_cancel(self):
        state = self.states()[-1]
        x, y = state["clientOrigin"]
        left, top, right, bottom = state["cancel"]
        xdotool("mousemove", x + (left + right) // 2, y + (top + bottom) // 2, "click", 1)

    def press_escape(self):
        """Clicks into the dialog's top-left margin to focus it, then presses Escape."""
        x, y = self.states()[-1]["clientOrigin"]
        xdotool("mousemove", x + 4, y + 4, "click", 1)
        xdotool("key", "Escape")

    def result(self, timeout=30):
        try:
            return finished(self.proc, timeout)
        finally:
            self.proc.kill()


def test_prompt_hands_back_the_boards_response_after_a_press(boards, tmp_path):
    board = boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET))
    prompt = Prompt()
    state = prompt.wait_message("pico.vyzva")
    assert state["caption"] == catalog_text("pico.titulek")
    assert state["cancelEnabled"] and not state["recoveryShown"]
    board.press_when("C ")
    result = prompt.result()
    assert result["ok"] and result["size"] == 32
    assert result["response"] == response_of(SECRET, CHALLENGE)
    assert prompt.messages() == []


def test_without_a_press_the_prompt_repeats_and_a_later_press_completes(boards, tmp_path):
    board = boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET), press_timeout_ms=1500)
    prompt = Prompt()
    prompt.wait_message("pico.vyzva")
    first = board.wait_event("rx C ")
    state = prompt.wait_message("pico.opakovani", timeout=15)
    assert state["cancelEnabled"]
    screenshot(ARTIFACTS / "pico-prompt-repeated.png")
    # The request went to the board again; this time somebody presses.
    board.press_when("C ", after=first + 1)
    result = prompt.result()
    assert result["ok"] and result["response"] == response_of(SECRET, CHALLENGE)
    assert prompt.messages() == []


@pytest.mark.parametrize("with_board, escape", [(True, False), (False, False), (True, True)],
                         ids=["board-waiting-for-press", "no-board", "escape-key"])
def test_cancel_closes_the_prompt_without_a_message(boards, tmp_path, with_board, escape):
    if with_board:
        board = boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET))
    prompt = Prompt()
    prompt.wait_message("pico.vyzva")
    if with_board:
        board.wait_event("rx C ")
    else:
        # Nothing connected: the prompt keeps waiting for a board rather than failing.
        assert not wait_until(lambda: prompt.proc.popen.poll() is not None, 1.5)
        assert prompt.states()[-1]["message"] == catalog_text("pico.vyzva")
    if escape:
        prompt.press_escape()
    else:
        prompt.click_cancel()
    result = prompt.result(timeout=10)
    assert not result["ok"] and result["size"] == 0
    assert prompt.messages() == []


@pytest.mark.parametrize("setup, want", [
    ("blank", catalog_text("pico.nepripravene")),
    ("fault V old", catalog_text("pico.stary_firmware_vyzva")),
    ("fault C garbage", catalog_text("pico.chyba").replace("{kod}", "6")),
], ids=["not-prepared", "old-firmware", "bad-reply"])
def test_a_failing_board_ends_the_prompt_with_its_message(boards, tmp_path, setup, want):
    if setup == "blank":
        boards("COM21")
    else:
        board = boards("COM21", prepared_otp(tmp_path / "ready.otp", SECRET))
        board.control(setup)
        board.wait_event("ok fault")
    prompt = Prompt()
    result = prompt.result()
    assert not result["ok"]
    assert prompt.messages() == [want]


def test_forged_worker_messages_leave_the_prompt_answering(boards, tmp_path):
    """Another program posts the prompt's own "worker finished" and "phase" messages while the
    worker still waits for a board. The dialog trusts neither: it does not stop to wait for a
    worker that only it can cancel, so the person's Cancel, which reaches it after them, still
    ends it at once."""
    prompt = Prompt()
    prompt.wait_message("pico.vyzva")
    title = catalog_text("pico.titulek")
    worker_finished, worker_phase, locking = 0x8001, 0x8002, 2
    for message, wparam in ((worker_finished, 0), (worker_phase, locking), (worker_finished, 0)):
        answer = tool("dlgattack", "message", title, message, wparam, 0, "--post")
        assert answer and answer["found"] and answer["delivered"], answer
    assert not wait_until(lambda: prompt.proc.popen.poll() is not None, 1.0), "a forged message ended the prompt"
    state = prompt.states()[-1]
    assert state["cancelEnabled"] and state["message"] == catalog_text("pico.vyzva"), state
    prompt.click_cancel()
    result = prompt.result(timeout=10)
    assert not result["ok"] and result["size"] == 0
