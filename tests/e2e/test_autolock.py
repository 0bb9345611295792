"""The automatic lock of the real program, run from its test build QuillcrestLockTest.exe, whose
lock minute the tests shorten (QC_TEST_LOCK_MINUTE_MS): the countdown in the status bar, the
lock after inactivity (input in other programs counts), the Windows session lock, the lock held
back by a dialog, the failed lock of a read-only document, and what the restarted process at
its unlock dialog holds in memory."""
import os
import shutil
import stat
import subprocess
import time

import pytest

from conftest import ARTIFACTS, TOOLS, find_windows, run_wine, screenshot, start_wine, wait_until, wait_window, \
    win_path, xdotool
from editor_session import LOCK, Editor, clipboard, tool
import memscan
import test_convert as tc

LOCK_EXE = TOOLS / "QuillcrestLockTest.exe"
DOCTOOL = TOOLS / "doctool.exe"
FAST_KDF = ["--memory", "64", "--passes", "1", "--lanes", "1"]
PASSWORD = "lantern orchard 4417 quietly"
NEEDLE = "walrus ledger 0952"  # searched for, never in the text
MINUTE_MS = 2000  # a lock minute of the tests
WTS_SESSION_LOCK, WTS_SESSION_UNLOCK = 7, 8
UNLOCK_TITLE = "Unlock – Hollowbrick Quillcrest"
EDITOR_TITLE = "doc – Hollowbrick Quillcrest"
MESSAGE_TITLE = "^Hollowbrick Quillcrest$"  # the program's message boxes


def message_boxes():
    return find_windows(name=MESSAGE_TITLE)


@pytest.fixture(autouse=True)
def short_minute(monkeypatch):
    monkeypatch.setenv("QC_TEST_LOCK_MINUTE_MS", str(MINUTE_MS))


def make_document(folder, text, lock_minutes=None):
    """doc.exe: the test build carrying `text` under PASSWORD (and a stored lock interval)."""
    (folder / "pw").write_bytes(PASSWORD.encode())
    (folder / "in.txt").write_bytes(text.encode())
    extra = ["--lock-minutes", str(lock_minutes)] if lock_minutes is not None else []
    r = run_wine(DOCTOOL, "encrypt", "--password-file", win_path(folder / "pw"), "--in", win_path(folder / "in.txt"),
                 "--out", win_path(folder / "doc.payload"), *FAST_KDF, *extra, timeout=120)
    assert r.returncode == 0, r.stderr
    r = run_wine(DOCTOOL, "save", "--source", win_path(LOCK_EXE), "--target", win_path(folder / "doc.exe"), "--in",
                 win_path(folder / "doc.payload"), timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    (folder / "in.txt").unlink()
    return folder / "doc.exe"


def saved_text(folder):
    out = folder / "saved.txt"
    out.unlink(missing_ok=True)
    r = run_wine(DOCTOOL, "decrypt", "--password-file", win_path(folder / "pw"), "--in", win_path(folder / "doc.exe"),
                 "--out", win_path(out), timeout=120)
    assert r.returncode == 0, r.stderr
    return out.read_bytes().decode()


def wait_unlock_dialog(timeout=40):
    return wait_window(name=UNLOCK_TITLE, timeout=timeout)


def unlock(dialog):
    """Types the password into the unlock dialog and waits for the editor."""
    xdotool("mousemove", "--window", dialog, 40, 40, "click", 1)
    time.sleep(0.3)
    xdotool("type", "--delay", 15, PASSWORD)
    xdotool("key", "Return")


class LockedEditor(Editor):
    """The editor of doc.exe after its unlock dialog."""

    def __init__(self, folder, process=True):
        """Starts doc.exe, or with process=None takes the one a lock started again."""
        self.folder = folder
        self.process = start_wine(folder / "doc.exe") if process else None
        unlock(wait_unlock_dialog())
        self.window = wait_window(name=EDITOR_TITLE, timeout=40)
        wait_until(lambda: self.info() is not None, timeout=20)
        self.click_text()

    def lock_text(self):
        return self.field_text(LOCK)

    def kill(self):
        if self.process is not None:
            self.process.kill()

    def gone(self, timeout):
        """Whether the process ends (the window locked) within timeout seconds."""
        try:
            self.process.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False


def close_restarted():
    """Ends the process that the lock started (it waits at its unlock dialog)."""
    for pid in memscan.wine_processes("doc.exe"):
        try:
            os.kill(pid, 9)
        except OSError:
            pass


@pytest.fixture
def folder(tmp_path):
    yield tmp_path
    close_restarted()


def watch_countdown(editor, until):
    """The lock field's texts, each once in the order shown, until until(text) holds or the
    window is gone."""
    seen = []
    while editor.process.popen.poll() is None:
        info = editor.info()  # asks again when a busy winmsg answers nothing
        field = info["fields"].get(str(LOCK)) if info else None
        if field is None:  # the window is going away
            break
        text = field["text"] if field["visible"] else None
        if not seen or seen[-1] != text:
            seen.append(text)
            if text and text.endswith(" s") and not (ARTIFACTS / "autolock-countdown.png").exists():
                screenshot(ARTIFACTS / "autolock-countdown.png")
        if until(text):
            break
        time.sleep(0.15)
    return seen


def minutes_of(texts):
    return [int(t.split()[2]) for t in texts if t and t.endswith(" min")]


def seconds_of(texts):
    return [int(t.split()[2]) for t in texts if t and t.endswith(" s")]


def test_countdown_locks_after_inactivity_and_restarts_at_the_unlock_dialog(folder):
    """A document that carries 7 minutes counts 7..2 min, then seconds, and locks at the limit;
    moving the mouse over another program starts the count again. The lock saves the text and
    the new process at the unlock dialog holds neither the text nor the password."""
    make_document(folder, "first line\r\n", lock_minutes=7)
    editor = LockedEditor(folder)
    other = None
    try:
        editor.keys("ctrl+End")
        editor.type("quince marmalade 5521")
        assert editor.lock_text() == "Locks in 7 min"
        # A search left open in the find bar: it must not survive the lock either.
        editor.keys("ctrl+f")
        editor.type(NEEDLE)
        editor.keys("Return")
        editor.click_text()

        # Input in another program counts as the person being there.
        other = start_wine("notepad")
        notepad = wait_window(name="Notepad", timeout=30)
        watch_countdown(editor, lambda text: text == "Locks in 5 min")
        xdotool("mousemove", "--window", notepad, 30, 30)
        xdotool("mousemove", "--window", notepad, 60, 50)
        assert editor.wait_field(LOCK, lambda text: text == "Locks in 7 min", timeout=5)
        other.kill()

        editor.keys("End")
        idle_from = time.monotonic()
        seen = watch_countdown(editor, lambda text: False)
        locked_after = time.monotonic() - idle_from
        assert editor.gone(timeout=10), f"still open; field showed {seen}"
        assert minutes_of(seen) == [7, 6, 5, 4, 3, 2], seen
        seconds = seconds_of(seen)
        assert seconds and seconds == sorted(seconds, reverse=True) and seconds[0] <= 60, seen
        limit = 7 * MINUTE_MS / 1000
        assert limit - 0.5 < locked_after < limit + 3.5, f"locked after {locked_after:.1f} s"

        wait_unlock_dialog()
        assert saved_text(folder) == "first line\r\nquince marmalade 5521"
        scanned = 0
        for pid in memscan.wine_processes("doc.exe"):
            # The clean-up process that removes the backup of the first save comes and goes.
            if "--cleanup" in memscan._cmdline(pid):
                continue
            for secret in ("quince marmalade 5521", PASSWORD, NEEDLE):
                try:
                    hits = memscan.scan(pid, secret, fragment=10, step=3)
                except OSError:
                    break
                assert not hits, f"{secret!r} in the restarted process:\n" + memscan.describe(hits)
            else:
                scanned += 1
        assert scanned, "the program did not start again"
    finally:
        if other is not None:
            other.kill()
        editor.kill()


def test_lock_runs_when_every_status_refresh_runs_out_of_memory(folder, monkeypatch):
    """The test build's seam makes the timer's status refresh throw std::bad_alloc at every tick:
    the lock field then never gets to its seconds (proof that the fault hit each tick), and the
    timer still reaches the automatic lock, which saves the text and locks at the limit."""
    monkeypatch.setenv("QC_TEST_STATUS_FAULTS", "1000000")
    make_document(folder, "", lock_minutes=2)
    editor = LockedEditor(folder)
    try:
        editor.type("pressure valve 3090")
        idle_from = time.monotonic()
        limit = 2 * MINUTE_MS / 1000
        seen = watch_countdown(editor, lambda text: time.monotonic() - idle_from > limit + 5)
        locked_after = time.monotonic() - idle_from
        assert editor.gone(timeout=5), f"still open; field showed {seen}"
        assert not seconds_of(seen), seen
        assert limit - 0.5 < locked_after < limit + 3.5, f"locked after {locked_after:.1f} s"
        wait_unlock_dialog()
        assert saved_text(folder) == "pressure valve 3090"
    finally:
        editor.kill()


def test_read_only_document_keeps_its_text_when_the_lock_fails(folder):
    """The automatic lock of a read-only document says why it failed, keeps every word, waits
    for the next key press before counting again, and locks once the file is writable."""
    doc = make_document(folder, "", lock_minutes=5)
    editor = LockedEditor(folder)
    try:
        editor.type("every word stays 8841")
        # The pointer rests outside every window: under Wine a window that opens or closes
        # under it counts as mouse input.
        xdotool("mousemove", 0, 0)
        os.chmod(doc, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        seen = watch_countdown(editor, lambda text: text is None or "Locks in" not in text)
        boxes = wait_until(message_boxes, timeout=15)
        assert boxes, f"no message about the failed lock; field showed {seen}, exit {editor.process.popen.poll()}"
        time.sleep(0.5)
        screenshot(ARTIFACTS / "autolock-failed-message.png")
        # It says why, and that the text is still there.
        said = tc.message_boxes()
        assert said and said[0]["heading"] == "The document wasn’t saved", said
        body = said[0]["body"].replace("\r\n", "\n")
        assert "read-only" in body and body.endswith("The document wasn’t locked. The text stays in the window."), body
        # Return as a person presses it, on the box the window manager brought to the front (a
        # key sent to the window directly leaves Wine counting input for ever after), and the
        # pointer back outside every window.
        xdotool("windowactivate", "--sync", sorted(boxes)[0], check=False)
        xdotool("key", "Return")
        xdotool("mousemove", 0, 0)
        assert wait_until(lambda: not message_boxes(), timeout=5)
        assert editor.wait_field(LOCK, lambda text: text == "Not locked, saving failed", timeout=5)
        screenshot(ARTIFACTS / "autolock-failed-field.png")

        # Past the limit again without input: no second attempt, the field stays.
        time.sleep(5 * MINUTE_MS / 1000 + 1.5)
        assert editor.process.popen.poll() is None
        assert editor.lock_text() == "Not locked, saving failed"
        assert not message_boxes()

        editor.click_text()
        editor.keys("End")
        assert editor.wait_field(LOCK, lambda text: text == "Locks in 5 min", timeout=5)
        os.chmod(doc, stat.S_IRUSR | stat.S_IWUSR)
        editor.keys("ctrl+l")
        assert editor.gone(timeout=15)
        wait_unlock_dialog()
        assert saved_text(folder) == "every word stays 8841"
    finally:
        os.chmod(doc, stat.S_IRUSR | stat.S_IWUSR)
        editor.kill()


def test_session_lock_under_a_dialog_waits_until_it_closes(folder):
    """Windows locking the session while a dialog is open shows "Locks when the dialog closes";
    closing the dialog locks within a second or two, and text copied from the editor leaves the
    clipboard with the lock."""
    make_document(folder, "draft\r\n", lock_minutes=30)
    editor = LockedEditor(folder)
    try:
        editor.keys("ctrl+End")
        editor.type("held back 3310")
        # The lock menu of the status bar: "After 5 minutes" becomes the document's setting.
        left, top, right, bottom = editor.field(LOCK)["rect"]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        time.sleep(0.8)
        screenshot(ARTIFACTS / "autolock-menu.png")
        editor.keys("5")
        assert editor.wait_field(LOCK, lambda text: text == "Locks in 5 min", timeout=5)
        editor.click_text()
        editor.keys("ctrl+a", "ctrl+c")
        assert clipboard()["text"] == "draft\r\nheld back 3310"
        xdotool("key", "alt+F4")  # the save-changes question
        assert wait_until(message_boxes, timeout=10), "no save-changes question"
        tool("winmsg", "session", WTS_SESSION_UNLOCK, "--post")
        tool("winmsg", "session", WTS_SESSION_LOCK, "--post")
        assert editor.wait_field(LOCK, lambda text: text == "Locks when the dialog closes", timeout=5)
        time.sleep(1.5)
        assert editor.process.popen.poll() is None
        closed = time.monotonic()
        xdotool("key", "Escape")  # Cancel: the window stays open, and locks
        assert editor.gone(timeout=10)
        assert time.monotonic() - closed < 8  # the next tick, the save and the end of the process
        assert clipboard()["text"] is None  # the copied text went with the lock
        assert saved_text(folder) == "draft\r\nheld back 3310"
        # The interval chosen in the lock menu was saved with the document.
        editor = LockedEditor(folder, process=None)
        assert editor.lock_text() == "Locks in 5 min"
    finally:
        editor.kill()


def test_lock_of_a_document_whose_text_was_deleted_saves_it_empty(folder):
    """Deleting every word and locking saves the empty text without a question: the program
    starts again straight into an editor without a password, as an empty copy does."""
    make_document(folder, "to be removed\r\n", lock_minutes=30)
    editor = LockedEditor(folder)
    try:
        editor.keys("ctrl+a", "Delete", "ctrl+l")
        assert editor.gone(timeout=15), "still open"
        assert not message_boxes()
        assert tc.inspect(folder / "doc.exe")["kind"] == "none"
        # The program started again without asking for a password.
        assert wait_window(name=EDITOR_TITLE, timeout=40)
        assert not find_windows(name=UNLOCK_TITLE)
    finally:
        editor.kill()


def test_document_without_password_never_locks(doc_folder):
    """An empty copy of the program has no password: "No password", and neither Ctrl+L nor the
    session lock ends it."""
    shutil.copy2(LOCK_EXE, doc_folder / "doc.exe")
    editor = Editor(doc_folder)
    try:
        assert editor.field_text(LOCK) == "No password"
        editor.type("not protected")
        editor.keys("ctrl+l")
        tool("winmsg", "session", WTS_SESSION_LOCK, "--post")
        time.sleep(2.5)
        assert editor.process.popen.poll() is None
        assert editor.field_text(LOCK) == "No password"
    finally:
        editor.kill()


def test_session_lock_while_changing_the_password_waits_for_the_dialog(folder):
    """The change-password dialog runs on its own desktop: a session lock meanwhile is held back
    with its notice, nothing is locked under the open dialog, and cancelling it locks with the
    typed text saved under the old password."""
    make_document(folder, "ledger\r\n", lock_minutes=30)
    editor = LockedEditor(folder)
    try:
        editor.keys("ctrl+End")
        editor.type("line 58")
        editor.keys("alt+s", "p")  # Security → Change password…
        dialog = wait_window(name="Change password – Hollowbrick Quillcrest", timeout=20)
        tool("winmsg", "session", WTS_SESSION_LOCK, "--post")
        assert editor.wait_field(LOCK, lambda text: text == "Locks when the dialog closes", timeout=5)
        time.sleep(1.5)  # ticks pass with the dialog open
        assert editor.process.popen.poll() is None
        xdotool("windowactivate", "--sync", dialog, check=False)
        xdotool("key", "Escape")
        assert editor.gone(timeout=10)
        assert saved_text(folder) == "ledger\r\nline 58"
    finally:
        editor.kill()


def jiggle(step):
    """One injected mouse move (SendInput from another program), and proof that it was
    processed: the system's cursor is where the move put it."""
    x, y = 300 + 40 * (step % 2), 260 + 3 * (step % 7)
    sent = tool("inject", "move", x, y)
    assert sent and sent["sent"] == sent["expected"], sent
    assert sent["cursor"] == [x, y], f"injected move to {(x, y)} not processed: {sent}"


def test_injected_input_does_not_hold_the_lock_off_but_the_persons_does(folder):
    """A "mouse jiggler" - another program moving the mouse through SendInput - neither
    restarts the countdown nor keeps the document open; the person's own mouse does."""
    make_document(folder, "jiggled\r\n", lock_minutes=5)
    editor = LockedEditor(folder)
    try:
        assert editor.lock_text() == "Locks in 5 min"
        watch_countdown(editor, lambda text: text == "Locks in 4 min")
        # Moves every few hundred milliseconds: the count goes on down all the same.
        started, step, seen = time.monotonic(), 0, []
        while time.monotonic() - started < 8:
            jiggle(step)
            step += 1
            seen.append(editor.lock_text())
            if seen[-1] == "Locks in 3 min":
                break
        assert seen[-1] == "Locks in 3 min", f"injected moves held the lock: {seen}"
        assert "Locks in 5 min" not in seen, seen

        # The person's mouse (the X server's own input) starts the count again.
        xdotool("mousemove", "--window", editor.window, 60, 60)
        xdotool("mousemove", "--window", editor.window, 90, 80)
        assert editor.wait_field(LOCK, lambda t: t == "Locks in 5 min", timeout=5)

        # Jiggling all along, the document still locks at the limit.
        started = time.monotonic()
        step = 0
        while editor.process.popen.poll() is None and time.monotonic() - started < 20:
            jiggle(step)
            step += 1
        assert editor.gone(timeout=3), f"still open after {time.monotonic() - started:.1f} s of injected moves"
        limit = 5 * MINUTE_MS / 1000
        assert time.monotonic() - started < limit + 5
        assert step >= 3, "too few injected moves to show anything"
        wait_unlock_dialog()
    finally:
        editor.kill()
