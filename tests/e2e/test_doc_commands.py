"""The document commands of the editor as a person uses them: Save a copy and Export through
the Windows file dialog, Import from another locked document, the generated passwords.

xdotool opens the menus with the keyboard, types the full path into the file dialog's name
box and presses the buttons of the message boxes; boxprobe reads the dialogs' texts from
outside as any other program could. The password dialogs run on the secure desktop, which
Wine shows on the same screen: they are found by their title and typed into with their
mnemonics. Files are checked on disk, encrypted ones with doctool."""
import hashlib
import re
import shutil
import subprocess
import time

import pytest

from conftest import ARTIFACTS, EXE, TOOLS, run_wine, screenshot, start_wine, wait_until, wait_window, win_path, xdotool
from editor_session import MESSAGE, Editor, copy_elsewhere, tool
import memscan

DOCTOOL = TOOLS / "doctool.exe"
SMALL = ["--memory", "256", "--passes", "1", "--lanes", "2"]
NEW_PASSWORD_TITLE = "New password – Hollowbrick Quillcrest"
IMPORT_TITLE = "Import – Hollowbrick Quillcrest"
UNLOCK_TITLE = "Unlock – Hollowbrick Quillcrest"
CURRENT_TITLE = "Change password – Hollowbrick Quillcrest"
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=?@_"


def shot(name):
    screenshot(ARTIFACTS / "doc_commands" / f"{name}.png")


def sha(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


# ---- the dialogs, seen from outside ----

def windows():
    return tool("boxprobe")["windows"]


def wait_dialog(predicate, what, timeout=30.0):
    found = {}

    def check():
        for w in windows():
            if predicate(w):
                found["w"] = w
                return True
        return False

    if not wait_until(check, timeout=timeout, interval=0.3):
        shot(f"missing-{re.sub(r'[^a-z]+', '-', what.lower())}")
        raise AssertionError(f"no {what}: {windows()}")
    return found["w"]


def texts(window):
    return [c["text"] for c in window["controls"] if c["visible"]]


def message_box(heading, timeout=30.0):
    """The message box whose heading (or any text) starts with `heading`."""
    return wait_dialog(lambda w: w["class"] == "#32770" and any(t.startswith(heading) for t in texts(w)),
                       f"message {heading!r}", timeout)


def click_rect(rect):
    left, top, right, bottom = rect
    xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
    time.sleep(0.3)


def press(window, label):
    """Clicks the button whose label (without its & mnemonic marker) is `label`."""
    button = next((c for c in window["controls"] if c["visible"] and c["text"].replace("&", "") == label), None)
    assert button, f"no button {label!r} in {texts(window)}"
    click_rect(button["rect"])


def gone(window, timeout=10.0):
    assert wait_until(lambda: all(w["rect"] != window["rect"] or w["title"] != window["title"] for w in windows()),
                      timeout=timeout, interval=0.3)


def choose_file(title, path, step, quoted=False):
    """In the file dialog titled `title`: the full path into the name box, then Enter. Quoted,
    the dialog takes the name as it stands, without adding its default extension."""
    dialog = wait_dialog(lambda w: w["title"] == title, f"file dialog {title!r}")
    shot(f"{step}-file-dialog")
    edits = [c for c in dialog["controls"] if c["visible"] and c["class"] == "Edit"]
    assert edits, dialog
    click_rect(edits[-1]["rect"])
    xdotool("key", "ctrl+a")
    name = path if isinstance(path, str) else win_path(path)
    xdotool("type", "--delay", 15, f'"{name}"' if quoted else name)
    time.sleep(0.3)
    xdotool("key", "Return")
    # A busy machine can lose the key: press the dialog's OK button if it is still open.
    # Any other dialog (the replace question, a message) means the name was taken.
    def settled():
        dialogs = [w for w in windows() if w["class"] == "#32770"]
        return not dialogs or any(w["rect"] != dialog["rect"] for w in dialogs)

    if not wait_until(settled, timeout=4, interval=0.3):
        ok = [c for c in dialog["controls"] if c["id"] == 1 and c["visible"]]
        if ok:
            click_rect(ok[0]["rect"])
    return dialog


def secure_dialog(title):
    """The password dialog titled `title` (on the secure desktop): its X window geometry.
    Activated with a click on its heading, away from every control and the caption."""
    window = wait_window(name=title, timeout=30)
    time.sleep(0.5)  # laid out and painted
    g = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    g = {k: int(v) for k, v in g.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}
    click_at(g, 0.5, 0.14)
    return g


def click_at(g, fx, fy):
    xdotool("mousemove", g["X"] + int(g["WIDTH"] * fx), g["Y"] + int(g["HEIGHT"] * fy), "click", 1)
    time.sleep(0.3)


def give_new_password(password, step):
    g = secure_dialog(NEW_PASSWORD_TITLE)
    # The two boxes by their place in the dialog; then Show password, then the strength.
    click_at(g, 0.55, 0.32)
    xdotool("type", "--delay", 20, password)
    click_at(g, 0.55, 0.46)
    xdotool("type", "--delay", 20, password)
    time.sleep(0.2)
    # Lower strength: the derivation stays short under Wine.
    xdotool("key", "--delay", 120, "Tab", "Tab", "Up")
    time.sleep(0.3)
    shot(f"{step}-new-password")
    xdotool("key", "Return")


def give_password(title, password, step):
    secure_dialog(title)  # the password box has the focus
    xdotool("type", "--delay", 20, password)
    time.sleep(0.3)
    shot(f"{step}-password")
    xdotool("key", "Return")


def back_to_editor(editor):
    """After a password dialog, the editor as the active window again, without a click (which
    would move the caret). Under Wine the dialog's window shared the screen with the editor, and
    the window manager leaves nothing active when it closes; on Windows the editor's desktop
    keeps its foreground window while the secure desktop is shown."""
    xdotool("windowactivate", "--sync", editor.window, check=False)


def menu(editor, *keys, click=True):
    if click:  # focus for the keys; a click also moves the caret
        editor.click_text()
    xdotool("key", "--delay", 120, *keys)


def save_copy(editor):
    menu(editor, "alt+f", "c")


def export(editor):
    menu(editor, "alt+f", "e")


def import_file(editor, click=True):
    menu(editor, "alt+f", "i", click=click)


def export_text(editor, folder, name):
    """The editor's text as the export writes it (the warning answered with Save unencrypted)."""
    target = folder / name
    export(editor)
    choose_file("Export unencrypted text", target, name)
    box = message_box("Save the text unencrypted?")
    press(box, "Save unencrypted")
    done = message_box("Text exported")
    press(done, "OK")
    return target.read_bytes()


def doctool(*args):
    return run_wine(DOCTOOL, *args, timeout=120)


def make_locked(folder, name, text, password):
    (folder / "pw").write_bytes(password.encode())
    (folder / "in.txt").write_bytes(text.encode())
    r = doctool("encrypt", "--password-file", win_path(folder / "pw"), "--in", win_path(folder / "in.txt"),
                "--out", win_path(folder / "in.payload"), *SMALL)
    assert r.returncode == 0, r.stderr
    r = doctool("save", "--source", win_path(EXE), "--target", win_path(folder / name),
                "--in", win_path(folder / "in.payload"))
    assert r.returncode == 0, r.stdout + r.stderr
    return folder / name


def decrypt(path, password, folder):
    (folder / "pw").write_bytes(password.encode())
    out = folder / "out.txt"
    out.unlink(missing_ok=True)
    r = doctool("decrypt", "--password-file", win_path(folder / "pw"), "--in", win_path(path), "--out", win_path(out))
    return r.returncode, out.read_bytes() if out.exists() else None


# A name of its own: other suites find (and kill) their editors by the name doc.exe.
NAME = "ledger14"


class CommandsEditor(Editor):
    def __init__(self, folder, password=None):
        self.process = start_wine(folder / f"{NAME}.exe")
        if password is not None:
            give_password(UNLOCK_TITLE, password, "unlock-at-start")
        self.window = wait_window(name=f"{NAME} – Hollowbrick Quillcrest", timeout=40)
        wait_until(lambda: self.info() is not None, timeout=20)
        self.click_text()


@pytest.fixture
def doc_folder(tmp_path):
    shutil.copy2(EXE, tmp_path / f"{NAME}.exe")
    return tmp_path


@pytest.fixture
def editor(doc_folder):
    e = CommandsEditor(doc_folder)
    yield e
    if e.process.popen.poll() is not None:
        print(f"editor ended with {e.process.popen.returncode}: {e.process.stderr[-3000:]}")
    e.kill()


# ---- Save a copy and Export ----

# Wine's save dialog adds its default extension to any name whose extension differs from it
# (also in letter case): "PLAIN.TXT" in Export becomes "PLAIN.TXT.txt", and a ".txt" name in
# Save a copy gets ".exe". Windows keeps a typed extension. So under Wine the ".TXT" case goes
# through Export and the encrypted copy through Save a copy; that the name, not the command,
# decides is covered by the unit test of ExportsUnencrypted.

def test_txt_export_is_plain_utf8_after_the_warning(editor, doc_folder):
    editor.type_lines("Locker 14: 3141", "")
    copy_elsewhere("Zürich – café")
    editor.keys("ctrl+v")
    before = sha(doc_folder / f"{NAME}.exe")

    export(editor)
    choose_file("Export unencrypted text", doc_folder / "PLAIN.TXT", "txt-export")
    warning = message_box("Save the text unencrypted?")
    shot("txt-export-warning")
    assert [p.name for p in doc_folder.iterdir()] == [f"{NAME}.exe"]
    press(warning, "Save unencrypted")
    done = message_box("Text exported")
    shot("txt-export-done")
    press(done, "OK")
    written = [p for p in doc_folder.iterdir() if p.name.startswith("PLAIN.TXT")]
    assert len(written) == 1 and written[0].name.lower().endswith(".txt"), written
    # UTF-8 without a byte-order mark, CR LF as in the editor.
    assert written[0].read_bytes() == "Locker 14: 3141\r\nZürich – café".encode()
    editor.wait_field(MESSAGE, lambda t: t is not None and t.startswith("Text exported to") and "PLAIN.TXT" in t)

    # Don't save: nothing is written.
    export(editor)
    choose_file("Export unencrypted text", doc_folder / "other.txt", "txt-refused")
    press(message_box("Save the text unencrypted?"), "Don’t save")
    time.sleep(0.5)
    assert not (doc_folder / "other.txt").exists()
    assert sha(doc_folder / f"{NAME}.exe") == before


def test_exe_copy_is_encrypted_with_its_own_password_and_the_document_stays(editor, doc_folder):
    editor.type("Vault code 2718")
    before = sha(doc_folder / f"{NAME}.exe")
    target = doc_folder / "copy.exe"
    save_copy(editor)
    choose_file("Save a copy of the document", target, "exe-copy")
    give_new_password("lantern harbour quietly", "exe-copy")
    editor.wait_field(MESSAGE, lambda t: t == "Copy saved as “copy.exe”", timeout=60)
    shot("exe-copy-done")
    assert decrypt(target, "lantern harbour quietly", doc_folder) == (0, b"Vault code 2718")
    assert decrypt(target, "lantern harbour quietl", doc_folder)[0] != 0
    # The open document is untouched: same file, still modified and without a password.
    assert sha(doc_folder / f"{NAME}.exe") == before
    assert editor.info()["title"].startswith("•")


def test_choosing_the_open_document_is_refused_and_writes_nothing(editor, doc_folder):
    editor.type("Nothing to see")
    before = sha(doc_folder / f"{NAME}.exe")
    save_copy(editor)
    # The same file under another spelling of its name.
    choose_file("Save a copy of the document", win_path(doc_folder).upper() + f"\\{NAME}.exe", "own-file")
    # The dialog itself asks before replacing an existing file.
    replace = wait_dialog(lambda w: w["class"] == "#32770" and any("exists" in t or "replace" in t.lower()
                                                                   for t in texts(w)), "replace question")
    shot("own-file-replace")
    yes = next(c for c in replace["controls"] if c["text"].replace("&", "") in ("Yes", "OK"))
    click_rect(yes["rect"])
    box = message_box("This is the open document")
    shot("own-file-refused")
    press(box, "OK")
    assert sha(doc_folder / f"{NAME}.exe") == before
    assert sorted(p.name for p in doc_folder.iterdir()) == [f"{NAME}.exe"]


# ---- Import ----

IMPORT_ERRORS = [
    # (file, what it holds, heading of the message)
    ("program.exe", "another program: no document resource", "Nothing to import"),
    ("emptied.exe", "a document saved empty: an empty resource", "Nothing to import"),
    ("notes.exe", "not an executable at all", "Can’t read the file"),
    ("foreign.exe", "a resource of 8+ bytes without the magic", "Can’t import this file"),
    ("older.exe", "the older hardware-key kind", "The document uses an older kind of protection"),
    ("damaged.exe", "a locked document cut short", "Can’t open the file"),
]


def test_import_refuses_what_is_not_a_usable_locked_document(editor, doc_folder):
    shutil.copy2(TOOLS / "payload_none.exe", doc_folder / "program.exe")
    shutil.copy2(TOOLS / "payload_empty.exe", doc_folder / "emptied.exe")
    (doc_folder / "notes.exe").write_text("just some text\r\n")
    shutil.copy2(TOOLS / "payload_foreign.exe", doc_folder / "foreign.exe")
    shutil.copy2(TOOLS / "payload_oldkind.exe", doc_folder / "older.exe")
    shutil.copy2(TOOLS / "payload_damaged.exe", doc_folder / "damaged.exe")
    editor.type("keep")
    for name, what, heading in IMPORT_ERRORS:
        import_file(editor)
        choose_file("Import text from document", doc_folder / name, f"import-{name}")
        box = message_box(heading)
        shot(f"import-{name}")
        assert any(name in t for t in texts(box)), (what, texts(box))
        press(box, "OK")
        gone(box)
    # No password was asked and nothing was inserted.
    assert not subprocess.run(["xdotool", "search", "--name", IMPORT_TITLE], capture_output=True).stdout.strip()
    editor.wait_counts(1, 4)


def test_import_inserts_the_text_at_the_cursor_and_forgets_the_password(editor, doc_folder):
    password = "ZqvRtLmWxKpHsNdJ"  # letters only: nowhere else in the process by chance
    source = make_locked(doc_folder, "source.exe", "imported line 1\nimported line 2", password)
    editor.type_lines("first", "replace me")
    editor.keys("shift+Home")  # select "replace me"
    import_file(editor, click=False)
    choose_file("Import text from document", source, "import-ok")
    give_password(IMPORT_TITLE, "wrong password", "import-wrong")
    wrong = message_box("Couldn’t unlock the document")
    shot("import-wrong")
    press(wrong, "OK")
    give_password(IMPORT_TITLE, password, "import-ok")
    editor.wait_field(MESSAGE, lambda t: t is not None and "source.exe" in t, timeout=60)
    shot("import-ok-done")

    pid = memscan.find_process(f"{NAME}.exe")
    hits = memscan.scan(pid, password, fragment=8)
    assert not hits, memscan.describe(hits)

    # Line ends became CR LF; the selection was replaced; the caret is after the import.
    back_to_editor(editor)
    editor.type("!")
    assert export_text(editor, doc_folder, "check.txt") == b"first\r\nimported line 1\r\nimported line 2!"


def test_import_of_a_text_holding_nul_inserts_all_of_it(editor, doc_folder):
    # The edit control would end the text at the NUL: the rest would vanish while the notice
    # says the text was inserted. Each NUL arrives as U+FFFD instead.
    password = "NulImportPassword"
    source = make_locked(doc_folder, "zeros.exe", "before\0after\nline two\0", password)
    editor.type("[")
    import_file(editor)
    choose_file("Import text from document", source, "import-nul")
    give_password(IMPORT_TITLE, password, "import-nul")
    editor.wait_field(MESSAGE, lambda t: t is not None and "zeros.exe" in t, timeout=60)
    back_to_editor(editor)
    editor.type("]")
    assert export_text(editor, doc_folder, "zeros.txt") == "[before\ufffdafter\r\nline two\ufffd]".encode()


# ---- Generated passwords ----

def test_ctrl_g_inserts_a_password_and_ctrl_shift_g_a_passphrase(editor, doc_folder):
    editor.keys("ctrl+g")
    editor.wait_field(MESSAGE, lambda t: t == "Random password inserted (20 characters)")
    editor.wait_counts(1, 20)
    editor.keys("Return", "ctrl+shift+g")
    editor.wait_field(MESSAGE, lambda t: t == "Random passphrase inserted (7 words)")
    shot("random-inserted")
    password, phrase = export_text(editor, doc_folder, "random.txt").decode().split("\r\n")
    assert len(password) == 20 and set(password) <= set(ALPHABET)
    assert all(any(c in cls for c in password) for cls in (ALPHABET[:26], ALPHABET[26:52], ALPHABET[52:62], ALPHABET[62:]))
    assert re.fullmatch(r"[a-z-]+( [a-z-]+){6}", phrase), phrase


# ---- Set and change the password ----

def change_password(editor):
    menu(editor, "alt+s", "p")


def test_change_password_needs_the_current_one_and_the_old_one_stops_opening(tmp_path):
    old, new = "old harbour lantern", "new quiet meadow river"
    path = make_locked(tmp_path, f"{NAME}.exe", "Account 42\r\n", old)
    editor = CommandsEditor(tmp_path, password=old)
    try:
        before = sha(path)
        # A wrong current password stops before any new password is asked.
        change_password(editor)
        give_password(CURRENT_TITLE, "old harbour lanterns", "change-wrong")
        box = message_box("The password wasn’t changed")
        shot("change-wrong")
        press(box, "OK")
        gone(box)
        assert not subprocess.run(["xdotool", "search", "--name", NEW_PASSWORD_TITLE], capture_output=True).stdout.strip()
        assert sha(path) == before

        change_password(editor)
        give_password(CURRENT_TITLE, old, "change")
        give_new_password(new, "change")
        done = message_box("Password changed", timeout=60)
        shot("change-done")
        press(done, "OK")
        assert decrypt(path, new, tmp_path) == (0, b"Account 42\r\n")
        assert decrypt(path, old, tmp_path)[0] != 0
    finally:
        editor.kill()


def test_set_password_on_a_document_without_one_saves_it_locked(editor, doc_folder):
    editor.type("Alarm 0451")
    change_password(editor)  # reads "Set password…" here
    give_new_password("first password ever", "set")
    editor.wait_field(MESSAGE, lambda t: t == "Saved", timeout=60)
    shot("set-done")
    # No "Password changed" box for a first password.
    assert not [w for w in windows() if any(t.startswith("Password changed") for t in texts(w))]
    assert decrypt(doc_folder / f"{NAME}.exe", "first password ever", doc_folder) == (0, b"Alarm 0451")
    assert not editor.info()["title"].startswith("•")
