"""The document session end to end: a copy of the program is a document that opens, is typed
into, saved into itself under a first password, closed, cleaned up and opened again; one
process per document; damaged and older documents refused; the save and exit paths; the
silent save at shutdown; kills during a save; what stays in memory."""
import time

import pytest

import memscan
import save_kill
from conftest import exit_code, find_windows, run_wine, wait_until, win_path, xdotool
from document_session import (NEW_PASSWORD, PASSWORD, UNLOCK, Session, answer_new_password, cancel_dialog, decrypt,
                              editor_pid, embed, fresh_copy, kill_all, kind, main_windows, make_locked, message_boxes, press, shot,
                              tool_json, wait_message, write_password)

MESSAGE, SIZE = 1201, 1203
SAVED = "Saved"


@pytest.fixture(autouse=True)
def end_sessions():
    yield
    kill_all()


def test_first_journey_save_close_clean_up_reopen(tmp_path):
    """A fresh copy opens empty; the first Ctrl+S asks for a password and rewrites the file; the
    backup of the running program is removed after exit; the next start asks for the password
    and shows the same text, which doctool also reads."""
    doc = fresh_copy(tmp_path)
    original = doc.read_bytes()
    s = Session(doc).wait_open()
    shot("journey-01-fresh-copy-start-page")
    s.type_lines("Meet at the old mill at six.", "Bring the blue folder.")
    s.wait_title(s.title(modified=True))
    shot("journey-02-typed")

    s.keys("ctrl+s")
    assert wait_until(lambda: find_windows(name=NEW_PASSWORD), timeout=30)
    shot("journey-03-first-password-dialog")
    answer_new_password()
    s.wait_field(MESSAGE, SAVED, timeout=60)
    s.wait_title(s.title())
    shot("journey-04-saved")
    assert doc.read_bytes() != original
    assert kind(doc) == "locked"
    # The running program was moved aside, not deleted, and no new file is left.
    assert (tmp_path / "notes.exe.bak").exists() and not (tmp_path / "notes.exe.new").exists()

    s.close()
    assert s.exit_code() == 1
    assert wait_until(lambda: not (tmp_path / "notes.exe.bak").exists(), timeout=20), "the clean-up left the backup"

    again = Session(doc)
    assert wait_until(lambda: find_windows(name=UNLOCK), timeout=30)
    shot("journey-05-unlock-dialog")
    text = "Meet at the old mill at six.\r\nBring the blue folder."

    # While the dialog waits, nothing of the text or the password is in the new process.
    pid = editor_pid()
    hits = memscan.scan(pid, "old mill at six", fragment=None) + memscan.scan(pid, PASSWORD)
    assert not hits, memscan.describe(hits)

    xdotool("type", "--delay", 15, PASSWORD)
    xdotool("key", "Return")
    again.wait_open()
    again.wait_field(SIZE, f"Lines: 2 · Characters: {len(text) - 2}")  # line breaks not counted
    shot("journey-06-reopened-with-text")
    # How many copies of the text the unlocked editor keeps (edit control, undo snapshot).
    copies = memscan.scan(pid, "Meet at the old mill at six.", encodings=("utf-16-le",))
    print(f"copies of the text while unlocked: {len(copies)} (UTF-16), "
          f"{len(memscan.scan(pid, 'Meet at the old mill at six.', encodings=('utf-8',)))} (UTF-8)")
    assert 1 <= len(copies) <= 4, memscan.describe(copies)
    assert not memscan.scan(pid, PASSWORD), "the password outlived the unlock"

    assert decrypt(doc, write_password(tmp_path)) == (0, text)
    again.close()
    assert again.exit_code() == 1


def test_second_start_brings_the_first_to_the_front_and_ends(tmp_path):
    doc = fresh_copy(tmp_path)
    first = Session(doc).wait_open()
    try:
        # Minimised first: the second start restores it as well as bringing it to the front.
        assert tool_json("sessiontool", "minimize")["iconic"]
        # Another spelling of the same file (Wine resolves names without regard to case).
        other_case = win_path(doc).upper()
        started = time.monotonic()
        assert exit_code(run_wine(other_case, timeout=60)) == 0
        print(f"a second start took {time.monotonic() - started:.1f} s")
        windows = main_windows()
        assert len(windows) == 1 and windows[0]["foreground"] and not windows[0]["iconic"], windows
        assert exit_code(run_wine(doc, timeout=60)) == 0
        windows = main_windows()
        assert len(windows) == 1 and windows[0]["foreground"], windows
        shot("second-start-first-window-in-front")
        assert first.running()
    finally:
        first.kill()


def test_second_start_during_the_unlock_dialog_ends_silently(tmp_path):
    doc = make_locked(tmp_path, "x")
    first = Session(doc)
    try:
        assert wait_until(lambda: find_windows(name=UNLOCK), timeout=30)
        assert exit_code(run_wine(doc, timeout=60)) == 0
        assert len(find_windows(name=UNLOCK)) == 1
        assert not message_boxes()
        cancel_dialog(UNLOCK)
        # Cancelled at the start: the process ends with -1 and no message.
        assert first.exit_code() == -1
    finally:
        first.kill()


@pytest.mark.parametrize("backup", [False, True], ids=["alone", "with-backup"])
def test_damaged_document_is_refused_and_the_backup_kept(tmp_path, backup):
    # A header that is cut short: 100 bytes, fewer than any locked document has.
    (tmp_path / "short.payload").write_bytes(b"TESSARY\0\x03" + bytes(91))
    doc = embed(tmp_path, tmp_path / "short.payload")
    if backup:
        (tmp_path / "notes.exe.bak").write_bytes(b"previous copy")
    s = Session(doc)
    box = wait_message("Can’t open the file")
    shot(f"damaged-{'with-backup' if backup else 'alone'}")
    assert f"The file “{win_path(doc)}” is damaged and can’t be opened." in box["body"]
    assert ("The previous copy “" in box["body"] and "rename it to “notes.exe”" in box["body"]) == backup
    assert not find_windows(name=UNLOCK)
    press(box, "OK")
    assert s.exit_code() == -1
    assert (tmp_path / "notes.exe.bak").exists() == backup


def test_older_hardware_key_document_is_refused_without_a_password_prompt(tmp_path):
    doc = make_locked(tmp_path, "secret", device_byte=1)
    s = Session(doc)
    box = wait_message("The document uses an older kind of protection")
    shot("older-hardware-key-document")
    assert win_path(doc) in box["body"]
    assert not find_windows(name=UNLOCK)
    press(box, "OK")
    assert s.exit_code() == -1


def test_save_and_exit_paths_of_a_document_without_password(tmp_path):
    """One session through the table: each row is what the person does, the box it raises, the
    button chosen, and whether the window stays."""
    doc = fresh_copy(tmp_path)
    original = doc.read_bytes()
    s = Session(doc).wait_open()

    s.keys("ctrl+s")
    s.wait_field(MESSAGE, "The document is empty, nothing to save")
    s.type_lines("Draft")

    exit_heading = "Save changes to “notes”?"
    rows = [
        # (button, then, window stays)
        ("Cancel", None, True),
        ("Save", "cancel-password", True),
        ("Don’t save", None, False),
    ]
    for button, then, stays in rows:
        s.close()
        box = wait_message(exit_heading)
        assert "When you save, you’ll choose a password." in box["body"]
        shot(f"exit-prompt-{button.replace('’', '').replace(' ', '-').lower()}")
        if button == "Cancel":
            # Shutdown meanwhile: unsaved text without a password blocks it.
            press(box, button)
            assert tool_json("sessiontool", "endsession")["answer"] == 0
        else:
            press(box, button)
        if then == "cancel-password":
            cancel_dialog(NEW_PASSWORD)
        if stays:
            time.sleep(0.5)
            assert s.running()
            s.wait_title(s.title(modified=True))
        else:
            assert s.exit_code() == 1
    assert doc.read_bytes() == original
    assert not (tmp_path / "notes.exe.bak").exists()


def test_exit_prompt_of_a_password_document_saves_under_its_password(tmp_path):
    """Closing with changes to a document that has a password: Save there writes it under the
    same password, without asking for one, and the window closes."""
    doc = make_locked(tmp_path, "Kept line")
    s = Session(doc, unlock=PASSWORD).wait_open()
    s.keys("ctrl+End")
    xdotool("type", "--delay", 15, " and more")
    s.wait_title(s.title(modified=True))
    s.close()
    box = wait_message("Save changes to “notes”?")
    assert "If you don’t save, your changes will be lost." in box["body"]
    assert "choose a password" not in box["body"]
    shot("exit-prompt-password-document")
    press(box, "Save")
    assert s.exit_code(timeout=60) == 1
    assert decrypt(doc, write_password(tmp_path)) == (0, "Kept line and more")
    assert wait_until(lambda: not (tmp_path / "notes.exe.bak").exists(), timeout=20), "the clean-up left the backup"


def test_emptied_document_loses_its_password_and_shutdown_saves_silently(tmp_path):
    doc = make_locked(tmp_path, "Old text")
    password_file = write_password(tmp_path)

    # Emptied and saved: the warning, then a document that opens without a password.
    s = Session(doc, unlock=PASSWORD).wait_open()
    s.keys("ctrl+a", "Delete")
    s.keys("ctrl+s")
    box = wait_message("The text is empty, so the password will be removed")
    shot("emptied-removal-warning")
    press(box, "OK")
    s.wait_field(MESSAGE, SAVED)
    assert kind(doc) == "none"
    s.close()
    assert s.exit_code() == 1

    # A password document with unsaved text at shutdown: saved without a word, then ended.
    doc = make_locked(tmp_path, "Before shutdown", name="second.exe")
    s = Session(doc, unlock=PASSWORD).wait_open()
    s.type_lines(" and after")
    s.wait_title(s.title(modified=True))
    result = tool_json("sessiontool", "endsession", "--end")
    assert result["answer"] == 1 and result["ended"], result
    assert s.exit_code() == 0 or not s.running()
    assert not message_boxes()
    code, text = decrypt(doc, password_file)
    assert code == 0 and "after" in text
    # Windows is ending: no clean-up process is started, and the backup of the running program
    # stays until the next successful open removes it.
    bak = tmp_path / "second.exe.bak"
    assert bak.exists() and not memscan.wine_processes("second.exe", args_contain="--cleanup")
    s = Session(doc, unlock=PASSWORD).wait_open()
    assert wait_until(lambda: not bak.exists(), timeout=10), "the next open left the backup"
    s.kill()


def test_kills_during_save_leave_the_old_or_the_new_text(tmp_path):
    """A few rounds of scripts/soak-save-kill.sh: SIGKILL at a random moment of a save."""
    counts = save_kill.run_rounds(tmp_path, rounds=5, seed=14)
    print(dict(counts))
    assert counts["opened"] == 6
