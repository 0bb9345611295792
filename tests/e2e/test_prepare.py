"""Preparing hardware keys end to end: the preparation workflow with its recovery-code dialogs,
driven as a person would (xdotool clicks and types), against emulated boards on real COM ports
of the Wine prefix.

preptool runs the program's own preparation and reports the dialogs it shows (another process
cannot read windows of the secure desktop under Wine); its --random option fixes the process's
random generator, so the test knows the new secret and computes the recovery code itself. The
menu-route test uses the real program instead and learns the shown code the only way left to
an outsider: from the process's memory while the code is on screen."""
import hashlib
import hmac
import json
import re
import time
from pathlib import Path

import pytest

import memscan
import test_convert as tc
from conftest import ARTIFACTS, TOOLS, find_windows, run_wine, screenshot, start_wine, wait_until, wait_window, win_path, xdotool
from editor_session import Editor, tool
from pico_board import Board, build_emulator, register_ports, unregister_ports

PREPTOOL = TOOLS / "preptool.exe"
PICOTOOL = TOOLS / "picotool.exe"
DOCTOOL = TOOLS / "doctool.exe"
PORTS = ["COM31", "COM32", "COM33"]
SECRET = hashlib.sha256(b"prepared secret").digest()
CHALLENGE = hashlib.sha256(b"prepare challenge").digest()
YES, NO, OK = "6", "7", "1"


def catalog_text(key):
    catalog = Path(__file__).resolve().parents[2] / "resources" / "catalogs" / "en.txt"
    for line in catalog.read_text(encoding="utf-8").splitlines():
        if line.startswith(key + "="):
            return line[len(key) + 1:].replace("\\n", "\n")
    raise KeyError(key)


def recovery_code(secret, older=False):
    """The code as written down: 17 groups of 4 uppercase hexadecimal digits."""
    label = b"" if older else b"Quillcrest-Pico-v2-code"
    payload = (secret + hashlib.sha256(label + secret).digest()[:2]).hex().upper()
    return "-".join(payload[i:i + 4] for i in range(0, len(payload), 4))


def response_of(secret, challenge):
    return hmac.new(secret, challenge, hashlib.sha256).hexdigest()


def centre(rect):
    left, top, right, bottom = rect
    return (left + right) // 2, (top + bottom) // 2


def click(rect):
    x, y = centre(rect)
    xdotool("mousemove", x, y, "click", 1)
    time.sleep(0.15)


def type_text(text):
    xdotool("type", "--delay", 15, text)
    time.sleep(0.2)


@pytest.fixture(scope="module")
def pico_env(tmp_path_factory):
    folder = tmp_path_factory.mktemp("qc-prepare")
    emulator = build_emulator(folder)
    register_ports(folder, PORTS)
    yield folder, emulator
    unregister_ports(PORTS)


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


class Dialogs:
    """Reads the "dialog {json}" lines of a watcher in order, as a person sees one dialog
    after another."""

    def __init__(self, proc):
        self.proc = proc
        self.cursor = 0

    def all(self):
        return [json.loads(l[len("dialog "):]) for l in self.proc.stdout.splitlines() if l.startswith("dialog ")]

    def wait(self, predicate, what, timeout=30.0):
        found = {}

        def look():
            seen = self.all()
            for i in range(self.cursor, len(seen)):
                if predicate(seen[i]):
                    found["at"], found["dialog"] = i, seen[i]
                    return True
            return False

        if not wait_until(look, timeout=timeout, interval=0.1):
            screenshot(ARTIFACTS / "prepare-dialog-missing.png")
        assert look(), (f"no {what}; seen: {self.all()[self.cursor:]}\n"
                                                                    f"{self.proc.stdout[-2000:]}\n{self.proc.stderr[-2000:]}")
        self.cursor = found["at"] + 1
        return found["dialog"]

    def message(self, text, timeout=60.0):
        return self.wait(lambda d: d["kind"] == "message" and d["text"] == text, f"message {text[:40]!r}", timeout)

    def answer(self, text, button, timeout=60.0):
        shown = self.message(text, timeout)
        click(shown["buttons"][button])
        return shown

    def pico(self, key, timeout=60.0):
        want = catalog_text(key)
        return self.wait(lambda d: d["kind"] == "pico" and d["message"] == want, f"pico dialog {key}", timeout)

    def recovery(self, show, timeout=60.0):
        return self.wait(lambda d: d["kind"] == "recovery" and d["show"] == show, "recovery dialog", timeout)


class Preparation:
    """One run of picosetup::Prepare in preptool, with the secret fixed to `secret`."""

    def __init__(self, secret=SECRET, hold=False):
        self.proc = start_wine(PREPTOOL, "prepare", "--random", secret.hex(), *(["--hold"] if hold else []))
        self.dialogs = Dialogs(self.proc)

    def result(self, timeout=30):
        assert self.proc.wait_for_output("closed", timeout=timeout), (self.proc.stdout, self.proc.stderr)
        line = [l for l in self.proc.stdout.splitlines() if l.startswith("result ")][-1]
        return json.loads(line[len("result "):])

    def kill(self):
        self.proc.kill()


def lock_and_store(board, after=0):
    """The person presses the button once for the lock and once for the store."""
    at = board.press_when("L", timeout=30, after=after)
    return board.press_when("S ", timeout=60, after=at)


def confirm_code(dialogs, code, typed=None, shown=None):
    """Confirms the shown code by typing its last group; returns what the dialog showed."""
    shown = shown or dialogs.recovery(show=True)
    assert not shown["okEnabled"]
    click(shown["confirm"])
    type_text(typed if typed is not None else code[-4:])
    dialogs.wait(lambda d: d["kind"] == "recovery" and d["okEnabled"], "OK enabled by the last group", timeout=5)
    click(shown["ok"])
    return shown


def picotool(*args):
    result = run_wine(PICOTOOL, *args, timeout=60)
    return json.loads(result.stdout.strip().splitlines()[-1])


def respond(board, challenge=CHALLENGE, after=0):
    """The board's answer to challenge through picotool; the board's events before `after`
    belong to earlier exchanges."""
    proc = start_wine(PICOTOOL, "respond", "--challenge", challenge.hex())
    try:
        board.press_when("C ", timeout=30, after=after)
        proc.wait(timeout=30)
        return json.loads(proc.stdout.strip().splitlines()[-1])
    finally:
        proc.kill()


def test_first_board_gets_the_shown_code_and_nothing_of_it_stays_in_memory(boards):
    board = boards("COM31")
    code = recovery_code(SECRET)
    prep = Preparation(hold=True)
    try:
        d = prep.dialogs
        d.answer(catalog_text("pico.zamknout_otazka"), YES)
        first = d.pico("pico.priprava")
        assert first["recoveryShown"] and first["cancelEnabled"]
        at = board.press_when("L", timeout=30)

        # The code is shown once, on the secure desktop, and its field gives nothing away.
        shown = d.recovery(show=True)
        assert shown["caption"] == catalog_text("kod.titulek")
        assert shown["heading"] == catalog_text("kod.zobrazit.nadpis")
        assert shown["explanation"] == catalog_text("kod.zobrazit.text")
        assert shown["desktop"] == catalog_text("plocha.zabezpecena")
        assert (shown["codeText"], shown["codeLength"]) == ("", 0)
        assert not shown["cancelShown"] and not shown["okEnabled"]
        screenshot(ARTIFACTS / "prepare-recovery-code.png")
        # Four other characters keep OK disabled; the last group in lower case confirms.
        click(shown["confirm"])
        type_text("ABCD" if code[-4:] != "ABCD" else "1234")
        time.sleep(0.4)
        assert not d.all()[-1]["okEnabled"]
        # There is no way out but the confirmation: Escape leaves the code on screen.
        xdotool("key", "Escape")
        time.sleep(0.4)
        xdotool("key", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
        confirm_code(d, code, typed=code[-4:].lower(), shown=shown)

        d.pico("pico.ulozit_vyzva")
        board.press_when("S ", timeout=30, after=at)
        d.answer(catalog_text("pico.zalozni_otazka"), NO)
        done = d.answer(catalog_text("pico.hotovo.one").replace("{pocet}", "1"), OK)
        assert done
        assert prep.result() == {"prepared": True}

        # The secret went into the board; the code and the secret went from the program.
        pid = memscan.find_process("preptool.exe", "prepare")
        hits = memscan.scan_key(pid, SECRET)
        hits += memscan.scan(pid, code, fragment=24, step=8)
        hits += memscan.scan(pid, code.replace("-", ""), fragment=24, step=8)
        assert not hits, memscan.describe(hits)
    finally:
        prep.kill()
    assert picotool("identify", "--port", "COM31")["state"] == "READY"
    assert respond(board)["response"] == response_of(SECRET, CHALLENGE)


def test_backups_get_the_same_secret_and_answer_alike(boards):
    main = boards("COM31")
    prep = Preparation()
    try:
        d = prep.dialogs
        d.answer(catalog_text("pico.zamknout_otazka"), YES)
        d.pico("pico.priprava")
        at = main.press_when("L", timeout=30)
        confirm_code(d, recovery_code(SECRET))
        main.press_when("S ", timeout=30, after=at)

        backups = []
        previous = main
        for count, port in ((1, "COM32"), (2, "COM33")):
            question = (catalog_text("pico.zalozni_otazka") if count == 1
                        else catalog_text("pico.zalozni_dalsi").replace("{pocet}", str(count)))
            asked = d.message(question)
            # The person pulls out the board just prepared before connecting the next.
            unplug(previous)
            click(asked["buttons"][YES])
            if count == 1:
                # Not locking this one after all leads back to the same question.
                d.answer(catalog_text("pico.zamknout_otazka"), NO)
                d.answer(question, YES)
            d.answer(catalog_text("pico.zamknout_otazka"), YES)
            d.pico("pico.zalozni_vyzva")
            previous = boards(port)
            lock_and_store(previous)
            backups.append(previous)
        d.answer(catalog_text("pico.zalozni_dalsi").replace("{pocet}", "3"), NO)
        d.answer(catalog_text("pico.hotovo.other").replace("{pocet}", "3"), OK)
        assert prep.result() == {"prepared": True}
    finally:
        prep.kill()
    # Each board on its own answers a challenge alike: as the main board does.
    want = response_of(SECRET, CHALLENGE)
    for board in reversed([main, *backups]):
        if board is not previous:
            plug(board)
        assert respond(board)["response"] == want, board.port
        unplug(board)


def unplug(board):
    at = len(board.events)
    board.control("unplug")
    board.wait_event("down", after=at)


def plug(board):
    at = len(board.events)
    board.control("plug")
    board.wait_event("up", after=at)


def doctool(*args):
    return run_wine(DOCTOOL, *[win_path(a) if isinstance(a, Path) else a for a in args], timeout=120)


def test_code_typed_by_hand_prepares_a_replacement_that_opens_the_same_document(boards, tmp_path):
    # A document locked with the lost board's answer (the board held SECRET).
    password = "Náhradní klíč 2026"
    salt = hashlib.sha256(b"replacement salt").digest()
    params = ["--memory", "1024", "--passes", "1", "--lanes", "1"]
    (tmp_path / "pw").write_bytes(password.encode())
    (tmp_path / "in.txt").write_bytes("Text za dvěma zámky\r\n".encode())
    result = doctool("challenge", "--password-file", tmp_path / "pw", "--salt", salt.hex(), *params)
    assert result.returncode == 0, result.stderr
    challenge = bytes.fromhex(json.loads(result.stdout)["challenge"])
    result = doctool("encrypt", "--password-file", tmp_path / "pw", "--in", tmp_path / "in.txt", "--out",
                     tmp_path / "doc.bin", "--salt", salt.hex(), *params,
                     "--device-response", response_of(SECRET, challenge))
    assert result.returncode == 0, result.stderr

    board = boards("COM32")
    # The process's own generator gives another secret: only the code can bring SECRET back.
    prep = Preparation(secret=hashlib.sha256(b"unused").digest())
    try:
        d = prep.dialogs
        d.answer(catalog_text("pico.zamknout_otazka"), YES)
        first = d.pico("pico.priprava")
        click(first["recovery"])

        code = recovery_code(SECRET)
        one_digit_off = code[:10] + ("1" if code[10] != "1" else "2") + code[11:]
        for typed, refusal in ((one_digit_off, "kod.preklep"), (recovery_code(SECRET, older=True), "kod.stary")):
            entry = d.recovery(show=False)
            assert entry["heading"] == catalog_text("kod.zadat.nadpis") and entry["cancelShown"]
            assert entry["desktop"] == catalog_text("plocha.zabezpecena")
            click(entry["entry"])
            type_text(typed)
            assert d.all()[-1]["entryText"] == ""  # the masked field tells another thread nothing
            click(entry["ok"])
            d.answer(catalog_text(refusal), OK)
        # Lower case, spaces instead of hyphens: still the code.
        entry = d.recovery(show=False)
        click(entry["entry"])
        type_text(code.lower().replace("-", " "))
        click(entry["ok"])

        d.pico("pico.obnova")
        lock_and_store(board)
        d.answer(catalog_text("pico.zalozni_otazka"), NO)
        d.answer(catalog_text("pico.hotovo.one").replace("{pocet}", "1"), OK)
        assert prep.result() == {"prepared": True}
    finally:
        prep.kill()

    answer = respond(board, challenge)
    assert answer["name"] == "Ok", answer
    result = doctool("decrypt", "--password-file", tmp_path / "pw", "--in", tmp_path / "doc.bin", "--out",
                     tmp_path / "out.txt", "--device-response", answer["response"])
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "out.txt").read_bytes() == "Text za dvěma zámky\r\n".encode()


# ---- The Security menu of the real program ----

def shown_code(pid):
    """The code while its dialog is open, read from the process's memory: five lines of
    groups, as the dialog paints them (UTF-16, lines ending in CR LF)."""
    group = rb"(?:[0-9A-F]\x00){4}"
    pattern = re.compile(rb"(?:(?:" + group + rb"-\x00){4}\r\x00\n\x00){4}" + group)
    chunk = 4 << 20
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for mapping in memscan.mappings(pid):
            if mapping.name and not mapping.name.startswith("["):
                continue
            tail, address = b"", mapping.start
            while address < mapping.end:
                try:
                    mem.seek(address)
                    data = mem.read(min(chunk, mapping.end - address))
                except (OSError, ValueError):
                    data = b""
                if not data:
                    break
                found = pattern.search(tail + data)
                if found:
                    return found.group(0).decode("utf-16-le").replace("\r\n", "")
                tail, address = data[-400:], address + len(data)
    return None


def editor_pid(folder):
    """The editor's process (not its desktop guard) among every doc.exe on the machine."""
    def find():
        pids = [p for p in memscan.wine_processes("doc.exe", folder.name)
                if "--desktop-guard" not in Path(f"/proc/{p}/cmdline").read_bytes().decode(errors="replace")]
        return pids[0] if len(pids) == 1 else None
    pid = wait_until(find, timeout=10)
    assert pid, memscan.wine_processes("doc.exe", folder.name)
    return pid


def test_prepared_from_the_security_menu(boards, doc_folder):
    board = boards("COM33")
    watcher = start_wine(PREPTOOL, "watch", "--ms", "600000")
    editor = Editor(doc_folder)
    try:
        d = Dialogs(watcher)
        editor.keys("alt+s", "r")
        d.answer(catalog_text("pico.zamknout_otazka"), YES)
        d.pico("pico.priprava")
        at = board.press_when("L", timeout=30)

        secure_dialog("kod.titulek", CODE_CONFIRM)
        pid = editor_pid(doc_folder)
        code = wait_until(lambda: shown_code(pid), timeout=10)
        assert code and len(code) == 84, code
        # While the code is shown the editor takes no input: the menu cannot start a second run.
        assert editor.info()["enabled"] is False
        # The confirmation field has the focus: the person types the last group and Enter.
        type_text(code[-4:])
        xdotool("key", "Return")

        d.pico("pico.ulozit_vyzva")
        board.press_when("S ", timeout=30, after=at)
        d.answer(catalog_text("pico.zalozni_otazka"), NO)
        d.answer(catalog_text("pico.hotovo.one").replace("{pocet}", "1"), OK)
        # The board got the secret of the code that was shown, and the code left the memory.
        secret = bytes.fromhex(code.replace("-", ""))[:32]
        assert wait_until(lambda: not memscan.scan(pid, code[:24]), timeout=5)
    finally:
        editor.kill()
        watcher.kill()
    assert respond(board)["response"] == response_of(secret, CHALLENGE)


# ---- A document protected with the hardware key, from its first save to its next start ----

def prepared_otp(path, secret):
    """OTP rows of a board that was locked and holds `secret` (the device core's row layout)."""
    rows = [0x4C4B, 0x4C4B] + [secret[2 * i] | secret[2 * i + 1] << 8 for i in range(16)]
    digest = hashlib.sha256(secret).digest()
    rows += [(digest[0] | digest[1] << 8) | 1, 0x5EC5]
    path.write_bytes(b"".join(r.to_bytes(2, "little") for r in rows))
    return path


# The boxes typed into after a secure_dialog (resources/ids.h).
NEW_PASSWORD_BOX, UNLOCK_PASSWORD_BOX, CODE_CONFIRM = 1128, 1113, 1153


def secure_dialog(title_key, box=None):
    """Focuses a dialog of the secure desktop (found by its title) by clicking its top margin,
    and then the box with control id `box`, where the person types next. On Windows that box
    has the focus as the dialog opens; under Wine with a window manager, the dialog of another
    desktop takes the keyboard only from a click into one of its boxes."""
    for _ in range(3):
        window = wait_window(name=catalog_text(title_key), timeout=60)
        # The dialog lays itself out and centres itself after it appears: click once it stays
        # put. Under load Wine may hand out a window that is replaced at once: look again then.
        last = {}

        def settled():
            now = xdotool("getwindowgeometry", window, check=False)
            stable = bool(now) and now == last.get("geometry")
            last["geometry"] = now
            return stable

        if not wait_until(settled, timeout=10, interval=0.4):
            continue
        for _ in range(3):
            xdotool("mousemove", "--window", window, 30, 6, "click", 1, check=False)
            if wait_until(lambda: xdotool("getwindowfocus", check=False) == str(window), timeout=2, interval=0.2):
                break
        if box is not None:
            # Read from outside, as any program of the user can under Wine: only the box's place.
            found = tool("dlgattack", "text", catalog_text(title_key), str(box))
            assert found and found["found"], found
            click(found["rect"])
        time.sleep(0.3)
        return window
    raise AssertionError(f"no settled window {catalog_text(title_key)!r}")


def first_save_ticking_the_board(editor, text, password):
    """Types text and saves: the new-password dialog gets the password twice, Lower strength
    and the hardware-key box ticked."""
    editor.type(text)
    editor.keys("ctrl+s")
    secure_dialog("heslo.nove.titulek", NEW_PASSWORD_BOX)
    type_text(password)
    xdotool("key", "alt+f")
    type_text(password)
    xdotool("key", "--delay", 60, "Tab", "Tab", "Up", "alt+r")


def open_document(folder, password):
    """Starts doc.exe and gives the password; the hardware-key prompt follows."""
    proc = start_wine(folder / "doc.exe")
    secure_dialog("heslo.odemknout.titulek_start", UNLOCK_PASSWORD_BOX)
    type_text(password)
    xdotool("key", "Return")
    return proc


def test_document_with_the_hardware_key_opens_only_with_its_board(boards, doc_folder, tmp_path):
    """Saved with the password and the board, locked, started again: the password, then the
    board's prompt. Cancel ends the start quietly; a press opens; a board with another secret
    is refused and the password is asked again; a second board holding the same secret opens
    it, also when the prompt had to repeat because nobody pressed in time."""
    password = "correct horse battery staple"
    board = boards("COM31", prepared_otp(tmp_path / "a.otp", SECRET))
    watcher = start_wine(PREPTOOL, "watch", "--ms", "600000")
    d = Dialogs(watcher)
    editor = Editor(doc_folder)
    try:
        # A first save asks for the new password; the person ticks the hardware key.
        first_save_ticking_the_board(editor, "Pod dvojim zamkem", password)
        xdotool("key", "Return")
        d.pico("pico.vyzva", timeout=60)
        saved_at = board.press_when("C ", timeout=60)
        assert wait_until(lambda: "•" not in (tool("winmsg", "info") or {}).get("title", "•"), timeout=60)
        editor.keys("ctrl+l")  # locked: the window goes, the document stays on disk
        editor.process.wait(timeout=15)
    finally:
        editor.kill()

    # The prompt after the password; Cancel ends the start without a message.
    proc = open_document(doc_folder, password)
    try:
        prompt = d.pico("pico.vyzva", timeout=60)
        assert prompt["cancelEnabled"] and not prompt["recoveryShown"]
        asked = board.wait_event("rx C ", timeout=60, after=saved_at + 1)
        assert not find_main()
        click(prompt["cancel"])
        proc.wait(timeout=15)
        assert not [x for x in d.all()[d.cursor:] if x["kind"] == "message"]
    finally:
        proc.kill()
    # Started again only once every doc.exe process of the cancelled start has gone: started at
    # once under Wine, the next start showed no unlock dialog within a minute.
    assert wait_until(lambda: not memscan.wine_processes("doc.exe", doc_folder.name), timeout=20)

    # At the next start the document opens only after the board's press.
    proc = open_document(doc_folder, password)
    try:
        d.pico("pico.vyzva", timeout=60)
        assert not find_main()
        board.press_when("C ", timeout=60, after=asked + 1)
        assert wait_until(find_main, timeout=60)
        info = tool("winmsg", "info")
        assert info["title"] == "doc – Hollowbrick Quillcrest"
        assert info["fields"]["1203"]["text"].endswith(str(len("Pod dvojim zamkem")))
    finally:
        proc.kill()

    # Another board (a different secret) answers, but its answer does not open the document.
    unplug(board)
    other = boards("COM32", prepared_otp(tmp_path / "b.otp", hashlib.sha256(b"another board").digest()))
    proc = open_document(doc_folder, password)
    try:
        d.pico("pico.vyzva", timeout=60)
        other.press_when("C ", timeout=60)
        d.answer(catalog_text("hlaska.spatne_heslo_pico"), OK, timeout=60)
        assert not find_main()

        # The password is asked again. The person swaps in the backup board (same secret) and
        # lets the first request run out before pressing.
        unplug(other)
        twin = boards("COM33", prepared_otp(tmp_path / "c.otp", SECRET), press_timeout_ms=1500)
        secure_dialog("heslo.odemknout.titulek_start", UNLOCK_PASSWORD_BOX)
        type_text(password)
        xdotool("key", "Return")
        d.pico("pico.vyzva", timeout=60)
        first = twin.wait_event("rx C ", timeout=60)
        repeated = d.pico("pico.opakovani", timeout=20)
        assert repeated["cancelEnabled"]
        screenshot(ARTIFACTS / "pico-unlock-repeated.png")
        twin.press_when("C ", timeout=30, after=first + 1)
        assert wait_until(find_main, timeout=60)
        assert tool("winmsg", "info")["fields"]["1203"]["text"].endswith(str(len("Pod dvojim zamkem")))
    finally:
        proc.kill()
        watcher.kill()


def test_files_dropped_on_the_icon_can_require_the_board_like_a_first_save(boards, doc_folder, tmp_path):
    """Text files given on the command line (dropped on the program's icon): the new-password
    dialog offers the hardware key exactly as at a first save in the editor; ticked, the board's
    prompt follows, and the converted document is a hardware-key document that opens with the
    board's answer and not with another board's."""
    password = "correct horse battery staple"
    board = boards("COM31", prepared_otp(tmp_path / "a.otp", SECRET))
    watcher = start_wine(PREPTOOL, "watch", "--ms", "600000")
    d = Dialogs(watcher)
    (doc_folder / "note.txt").write_bytes(b"Pod dvojim zamkem")
    proc = start_wine(doc_folder / "doc.exe", win_path(doc_folder / "note.txt"))
    try:
        assert wait_until(lambda: any(b["heading"].startswith("Convert the dropped") for b in tc.message_boxes()),
                          timeout=60)
        tc.press(6)
        # As the conversion tests do: no window of the program had the focus before.
        assert wait_until(lambda: tc.find_windows(name=tc.NEW_PASSWORD_TITLE), timeout=60)
        time.sleep(1)
        xdotool("windowfocus", tc.find_windows(name=tc.NEW_PASSWORD_TITLE)[0])
        time.sleep(0.3)
        type_text(password)
        xdotool("key", "alt+f")
        type_text(password)
        xdotool("key", "--delay", 60, "Tab", "Tab", "Up", "alt+r")
        time.sleep(0.4)
        screenshot(ARTIFACTS / "convert-with-pico.png")
        xdotool("key", "alt+f", "Return")
        d.pico("pico.vyzva", timeout=60)
        board.press_when("C ", timeout=60)
        reports = []
        assert wait_until(lambda: reports.extend(tc.message_boxes()) or reports, timeout=120)
        assert "converted" in reports[0]["body"], reports[0]
        tc.press(1)
        proc.wait(timeout=30)
    finally:
        proc.kill()
        watcher.kill()

    converted = doc_folder / "note.exe"
    header = tc.inspect(converted)["header"]
    assert (header["deviceKind"], header["memoryKiB"]) == (2, 262144), header
    (tmp_path / "pw").write_bytes(password.encode())
    result = doctool("challenge", "--password-file", win_path(tmp_path / "pw"), "--in", win_path(converted))
    assert result.returncode == 0, result.stderr
    challenge = bytes.fromhex(json.loads(result.stdout)["challenge"])
    opened = []
    for secret, code in ((SECRET, 0), (hashlib.sha256(b"another board").digest(), 12)):  # 10 + AuthFailed
        out = tmp_path / f"out{len(opened)}.txt"
        result = doctool("decrypt", "--password-file", win_path(tmp_path / "pw"), "--in", win_path(converted),
                         "--out", win_path(out), "--device-response", response_of(secret, challenge))
        assert result.returncode == code, result.stderr
        opened.append(out.read_bytes() if code == 0 else None)
    assert opened[0] == b"Pod dvojim zamkem"


def find_main():
    info = tool("winmsg", "info")
    return info is not None and "title" in info


# ---- Boards that need a question before anything is written ----

def half_prepared_otp(path):
    """A board whose earlier preparation locked it and stopped before the secret was stored."""
    rows = [0x4C4B, 0x4C4B] + [0] * 18
    path.write_bytes(b"".join(r.to_bytes(2, "little") for r in rows))
    return path


@pytest.mark.parametrize("kind", ["older-chip", "locked-without-secret", "locked-new-secret"])
def test_boards_that_need_a_question_are_prepared_only_after_it(boards, tmp_path, kind):
    """An A2 chip is locked only after the person accepts the warning (No leaves it untouched);
    a board locked by an unfinished preparation is finished with the recovery code of that run,
    or, when the person has no code, gets a new secret whose code is shown first."""
    if kind == "older-chip":
        board = boards("COM31", revision=2)
        declined = Preparation()
        try:
            declined.dialogs.answer(catalog_text("pico.zamknout_otazka"), YES)
            declined.dialogs.answer(catalog_text("pico.a2_otazka"), NO)
            assert declined.result() == {"prepared": False}
        finally:
            declined.kill()
        assert not any(e.startswith("rx L") for e in board.events), board.events
    else:
        board = boards("COM31", otp=half_prepared_otp(tmp_path / "half.otp"))
    prep = Preparation()
    try:
        d = prep.dialogs
        d.answer(catalog_text("pico.zamknout_otazka"), YES)
        # The board's status answers at once: the question comes before any press.
        if kind == "older-chip":
            d.answer(catalog_text("pico.a2_otazka"), YES)
            at = board.press_when("L", timeout=30)
            confirm_code(d, recovery_code(SECRET))
        elif kind == "locked-without-secret":
            at = 0
            d.answer(catalog_text("pico.zamcene_otazka"), YES)
            entry = d.recovery(show=False)
            click(entry["entry"])
            type_text(recovery_code(SECRET))
            click(entry["ok"])
        else:
            at = 0
            d.answer(catalog_text("pico.zamcene_otazka"), NO)
            confirm_code(d, recovery_code(SECRET))
        d.pico("pico.ulozit_vyzva")
        board.press_when("S ", timeout=30, after=at)
        d.answer(catalog_text("pico.zalozni_otazka"), NO)
        d.answer(catalog_text("pico.hotovo.one").replace("{pocet}", "1"), OK)
        assert prep.result() == {"prepared": True}
    finally:
        prep.kill()
    assert respond(board)["response"] == response_of(SECRET, CHALLENGE)


def answer_box(keys, seen=()):
    """Answers the next message box of the program (a window of the secure desktop that another
    process cannot read under Wine) with keys; returns its window."""
    box = wait_until(lambda: next((w for w in find_windows(name="^Hollowbrick Quillcrest$") if w not in seen), None),
                     timeout=60)
    assert box, "no message box"
    xdotool("windowactivate", "--sync", box, check=False)
    time.sleep(0.3)
    xdotool("key", keys)
    assert wait_until(lambda: box not in find_windows(name="^Hollowbrick Quillcrest$"), timeout=10)
    return box


def test_board_programmed_from_the_new_password_dialog_protects_the_first_save(boards, doc_folder):
    """"Program a Pico 2…" in the new-password dialog prepares a blank board on the secure
    desktop (lock, the code, the store); back in the dialog the box stays ticked and the first
    save asks that board for its answer."""
    password = "quiet lantern harbour 19"
    board = boards("COM33")
    editor = Editor(doc_folder)
    try:
        first_save_ticking_the_board(editor, "Programmed on the way", password)
        time.sleep(0.4)
        xdotool("key", "alt+o")
        answer_box("alt+y")  # lock it for good
        at = board.press_when("L", timeout=30)
        secure_dialog("kod.titulek", CODE_CONFIRM)
        code = wait_until(lambda: shown_code(editor_pid(doc_folder)), timeout=10)
        assert code and len(code) == 84, code
        type_text(code[-4:])
        xdotool("key", "Return")
        board.press_when("S ", timeout=30, after=at)
        answer_box("alt+n")  # no backup
        answer_box("Return")  # one prepared
        # Back in the dialog, ticked, the section hidden: Enter in a password box sets the
        # password, and the new key takes the board's answer.
        secure_dialog("heslo.nove.titulek", NEW_PASSWORD_BOX)
        screenshot(ARTIFACTS / "prepare-from-new-password-back.png")
        xdotool("key", "alt+f", "Return")
        saved_with = board.press_when("C ", timeout=60, after=at)
        assert wait_until(lambda: "•" not in (tool("winmsg", "info") or {}).get("title", "•"), timeout=60)
    finally:
        editor.kill()
    secret = bytes.fromhex(code.replace("-", ""))[:32]
    assert respond(board, after=saved_with + 1)["response"] == response_of(secret, CHALLENGE)
