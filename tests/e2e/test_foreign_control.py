"""Another program of the same user, with no hands on the keyboard or mouse, tries to choose or
change how the document is protected: it posts the editor's commands (winmsg) and drives the
password dialogs and message boxes with window messages (dlgattack, which finds a dialog on
whatever desktop it is shown). Each attack is followed by proof that it was handled before the
test looks: a notice the editor must show, or a key of the person's that the dialog can only
take after the attack (posted messages come before hardware input). The person's own hands
(xdotool) do the same things in the control rows.

The outcome is checked where it counts: the document file on disk (its password and stored
settings, read with doctool) and the files in the folder."""
import json
import os
import shutil
import stat
import subprocess
import time

import pytest

from conftest import EXE, TOOLS, run_wine, wait_until, win_path, xdotool
from editor_session import LOCK, MESSAGE, REFUSED, SAVE, clipboard, tool
from test_doc_commands import (CURRENT_TITLE, NAME, NEW_PASSWORD_TITLE, CommandsEditor, click_at, decrypt,
                               give_password, make_locked, message_box, press, secure_dialog, sha, shot, texts,
                               windows)

CHANGE_PASSWORD, PREPARE_PICO = 40306, 40307
LOCK_5, LOCK_10, LOCK_30, LOCK_NEVER = 40302, 40303, 40304, 40305
# Controls of the new-password dialog.
PASSWORD_BOX, CONFIRM_BOX, SHOW, STRENGTH, PICO, GENERATE, CHECK = 1128, 1130, 1131, 1143, 1138, 1121, 1132
OK = 1
MEETS = "The password meets the rules and both boxes match"
MISMATCH = "The passwords don’t match yet"

PERSON = "quiet meadow river 7"
ATTACKER = "attacker chose this 99"
OLD = "old harbour lantern 3"


def attack(verb, title, *args, post=False):
    answer = tool("dlgattack", verb, title, *map(str, args), *(["--post"] if post else []))
    assert answer and answer["found"], f"dlgattack found no {title!r}: {answer}"
    return answer


def post_command(command):
    assert tool("winmsg", "command", command, "--post")["posted"]


def settings(path, password, folder):
    (folder / "pw").write_bytes(password.encode())
    out = folder / "out.txt"
    r = run_wine(TOOLS / "doctool.exe", "decrypt", "--password-file", win_path(folder / "pw"), "--in", win_path(path),
                 "--out", win_path(out), timeout=120)
    assert r.returncode == 0, r.stderr
    return json.loads([line for line in r.stdout.splitlines() if line.startswith("{")][-1])["settings"]


def dialog_open(title):
    return bool(subprocess.run(["xdotool", "search", "--name", title], capture_output=True).stdout.strip())


def wait_notice(editor, text, what, timeout=10):
    assert editor.wait_field(MESSAGE, lambda t: t == text, timeout=timeout), f"{what}: no notice {text!r}"


def clear_notice(editor):
    """The message field forgets an earlier notice once the person types; a later notice is new."""
    if editor.field_text(MESSAGE) == REFUSED:
        editor.type("x")
        editor.keys("BackSpace")
        assert editor.wait_field(MESSAGE, lambda t: t != REFUSED, timeout=10)


@pytest.fixture
def plain_editor(tmp_path):
    shutil.copy2(EXE, tmp_path / f"{NAME}.exe")
    e = CommandsEditor(tmp_path)
    yield e
    e.kill()


@pytest.fixture
def locked_editor(tmp_path):
    make_locked(tmp_path, f"{NAME}.exe", "Account 42\r\n", OLD)
    e = CommandsEditor(tmp_path, password=OLD)
    yield e
    e.kill()


# ---- commands that choose or change protection, posted to the editor ----

def test_a_posted_save_of_a_document_without_password_asks_for_no_password(plain_editor, tmp_path):
    path = tmp_path / f"{NAME}.exe"
    before = sha(path)
    plain_editor.type("Alarm 0451")
    post_command(SAVE)
    wait_notice(plain_editor, REFUSED, "posted Save")
    assert not dialog_open(NEW_PASSWORD_TITLE)
    assert sha(path) == before
    assert clipboard()["text"] is None
    # Control: the person's Ctrl+S opens the first-password dialog.
    plain_editor.keys("ctrl+s")
    secure_dialog(NEW_PASSWORD_TITLE)
    xdotool("key", "Escape")
    assert wait_until(lambda: not dialog_open(NEW_PASSWORD_TITLE), timeout=10)
    assert sha(path) == before


@pytest.mark.parametrize("command, field", [
    (LOCK_5, "Locks in 5 min"), (LOCK_10, None), (LOCK_30, "Locks in 30 min"), (LOCK_NEVER, "Automatic lock off"),
], ids=["5", "10", "30", "never"])
def test_posted_lock_intervals_change_nothing_and_the_saved_document_keeps_its_own(locked_editor, tmp_path,
                                                                                    command, field):
    path = tmp_path / f"{NAME}.exe"
    # The document starts at 5 minutes (chosen by the person), so that each posted interval,
    # 10 included, would be a change.
    locked_editor.keys("alt+s", "a", "5")
    assert locked_editor.wait_field(LOCK, lambda t: t == "Locks in 5 min", timeout=10)
    clear_notice(locked_editor)
    post_command(command)
    wait_notice(locked_editor, REFUSED, f"posted lock interval {command}")
    assert locked_editor.field_text(LOCK) == "Locks in 5 min"
    # A foreign Save of a document with a password still saves, under its own password.
    post_command(SAVE)
    wait_notice(locked_editor, "Saved", "posted Save of a document with a password", timeout=60)
    assert settings(path, OLD, tmp_path)["lockMinutes"] == 5
    # Control: the person picks the same interval from the menu.
    if field:
        locked_editor.keys("alt+s", "a", {LOCK_5: "5", LOCK_30: "3", LOCK_NEVER: "n"}[command])
        assert locked_editor.wait_field(LOCK, lambda t: t == field, timeout=10)


@pytest.mark.parametrize("command, title", [(CHANGE_PASSWORD, CURRENT_TITLE), (PREPARE_PICO, None)],
                         ids=["change-password", "prepare-pico"])
def test_posted_password_and_hardware_key_commands_open_nothing(locked_editor, tmp_path, command, title):
    path = tmp_path / f"{NAME}.exe"
    before = sha(path)
    clear_notice(locked_editor)
    post_command(command)
    wait_notice(locked_editor, REFUSED, f"posted command {command}")
    assert not [w for w in windows() if w["class"] == "#32770"], "a dialog opened"
    if title:
        assert not dialog_open(title)
    assert sha(path) == before


# ---- the password dialog, driven with messages while the person uses it ----

def fill_boxes(g, password, confirmation):
    click_at(g, 0.55, 0.32)
    xdotool("type", "--delay", 20, password)
    click_at(g, 0.55, 0.46)
    xdotool("type", "--delay", 20, confirmation)
    time.sleep(0.3)


def check_line():
    """The dialog's check line, read from its desktop as any program of the user could."""
    answer = tool("dlgattack", "text", NEW_PASSWORD_TITLE, CHECK)
    return answer["text"] if answer and answer["found"] else None


ATTACKS = [
    ("settext", PASSWORD_BOX, ATTACKER), ("settext", CONFIRM_BOX, ATTACKER),
    ("replacesel", CONFIRM_BOX, "z"), ("paste", PASSWORD_BOX), ("clear", CONFIRM_BOX), ("undo", PASSWORD_BOX),
    ("chars", CONFIRM_BOX, "zz"), ("chars+post", PASSWORD_BOX, "zz"), ("keydown+post", CONFIRM_BOX, 0x2E),
    ("check", PICO), ("click+post", SHOW), ("cursel", STRENGTH, 2),
    ("command", OK), ("command+post", OK), ("click", OK), ("click+post", OK), ("command+post", GENERATE),
]


@pytest.mark.parametrize("purpose", ["first", "change"])
def test_the_dialog_takes_its_password_and_its_ok_only_from_the_person(tmp_path, purpose):
    """The person types their password with one extra character in the confirmation; the attacker
    sets, pastes, clears and types into the boxes, ticks and picks choices and presses OK in
    every form; then the person's Backspace makes the boxes match. The check line can only say
    so after every posted attack was handled and only if none of them reached the boxes; the
    person's Enter then saves under the person's password, with the strength the person chose
    (Lower, which also keeps the derivation short under Wine; the attacker picked Higher)."""
    if purpose == "first":
        shutil.copy2(EXE, tmp_path / f"{NAME}.exe")
        editor = CommandsEditor(tmp_path)
    else:
        make_locked(tmp_path, f"{NAME}.exe", "Account 42\r\n", OLD)
        editor = CommandsEditor(tmp_path, password=OLD)
    path = tmp_path / f"{NAME}.exe"
    try:
        editor.keys("ctrl+End")
        editor.type("Alarm 0451")
        editor.keys("alt+s", "p")
        if purpose == "change":
            give_password(CURRENT_TITLE, OLD, "foreign-change")
        g = secure_dialog(NEW_PASSWORD_TITLE)
        fill_boxes(g, PERSON, PERSON + "x")
        xdotool("key", "--delay", 120, "Tab", "Tab", "Up")  # the strength: Lower
        time.sleep(0.3)
        assert wait_until(lambda: check_line() == MISMATCH, timeout=10), check_line()
        for verb, *args in ATTACKS:
            name, _, how = verb.partition("+")
            attack(name, NEW_PASSWORD_TITLE, *args, post=how == "post")
        assert dialog_open(NEW_PASSWORD_TITLE), "an attack closed the dialog"
        # The barrier: the person's key comes after every posted attack. (The strength note has
        # made the dialog taller and moved the box: its place is read again.)
        left, top, right, bottom = tool("dlgattack", "text", NEW_PASSWORD_TITLE, CONFIRM_BOX)["rect"]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        time.sleep(0.3)
        xdotool("key", "End", "BackSpace")
        assert wait_until(lambda: check_line() == MEETS, timeout=10), f"check line: {check_line()!r}"
        shot(f"foreign-{purpose}-before-enter")
        xdotool("key", "Return")
        if purpose == "change":
            press(message_box("Password changed", timeout=90), "OK")
        else:
            wait_notice(editor, "Saved", "the person's Enter", timeout=90)
        assert decrypt(path, PERSON, tmp_path) == (0, b"Account 42\r\nAlarm 0451" if purpose == "change"
                                                   else b"Alarm 0451")
        assert decrypt(path, ATTACKER, tmp_path)[0] != 0
        assert clipboard()["text"] is None
        r = run_wine(TOOLS / "doctool.exe", "inspect", "--in", win_path(path), timeout=60)
        assert '"memoryKiB":262144' in r.stdout.replace(" ", ""), r.stdout
    finally:
        editor.kill()


# ---- the failed save: its way to a copy is the person's ----

def test_a_failed_save_offers_its_copy_only_to_the_person(locked_editor, tmp_path):
    path = tmp_path / f"{NAME}.exe"
    locked_editor.keys("ctrl+End")
    locked_editor.type(" more")
    os.chmod(path, stat.S_IREAD)
    try:
        before = sha(path)
        files = sorted(p.name for p in tmp_path.iterdir())
        post_command(SAVE)  # a document with a password: anyone may save it
        box = message_box("The document wasn’t saved", timeout=60)
        # The attacker answers "Save a copy…" in every form.
        title = box["title"]
        attack("click", title, 6, post=True)
        attack("command", title, 6, post=True)
        attack("command", title, 6)
        # The person's click on "Don't save" is taken after them.
        press(box, "Don’t save")
        assert wait_until(lambda: not [w for w in windows() if w["title"] == title and w["class"] == "#32770"],
                          timeout=10)
        time.sleep(2)
        assert not [w for w in windows() if w["title"] == "Save a copy of the document"], "the save dialog opened"
        assert sorted(p.name for p in tmp_path.iterdir()) == files, "a file was written"
        assert sha(path) == before
        # Control: the person's own "Save a copy…" opens the save dialog.
        locked_editor.keys("ctrl+s")
        box = message_box("The document wasn’t saved", timeout=60)
        press(box, "Save a copy…")
        assert wait_until(lambda: [w for w in windows() if w["title"] == "Save a copy of the document"], timeout=20)
        xdotool("key", "Escape")
    finally:
        os.chmod(path, stat.S_IREAD | stat.S_IWRITE)
