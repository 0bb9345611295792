"""Text files given on the command line (what dropping them on the program's icon does): the
one question, one password for the batch, the report, and what lands on disk. The message
boxes are read and answered from outside with msgprobe; the password is typed with xdotool
into the new-password dialog, whose password box has the focus when it opens."""
import json
import time

import pytest

from conftest import ARTIFACTS, TOOLS, exit_code, find_windows, run_wine, screenshot, start_wine, wait_until, win_path, xdotool

DOCTOOL = TOOLS / "doctool.exe"
MSGPROBE = TOOLS / "msgprobe.exe"
PASSWORD = "batch password for all"
NEW_PASSWORD_TITLE = "New password – Hollowbrick Quillcrest"
TEXT = "Grüße aus Köln – 5 €\nzweite Zeile\n"
CONVERTED = "“{}” → “{}”: converted"
CLOSING = ("The locked documents are next to the original files. The original .txt files are still "
           "unencrypted. If you no longer need them, delete them.")


def message_boxes():
    out = run_wine(MSGPROBE, "list", timeout=30).stdout
    return [json.loads(l) for l in out.splitlines() if l.strip()]


def press(button):
    assert exit_code(run_wine(MSGPROBE, "press", button, timeout=30)) == 0


def type_new_password(password):
    dialog = find_windows(name=NEW_PASSWORD_TITLE)[0]
    xdotool("windowfocus", dialog)
    time.sleep(0.3)
    # Password, confirmation, then past "Show password" to the strength list: Lower (256 MiB).
    xdotool("type", "--delay", 15, password)
    xdotool("key", "Tab")
    xdotool("type", "--delay", 15, password)
    xdotool("key", "--delay", 60, "Tab", "Tab", "Up", "Return")


class Batch:
    """One start of the program with file names, answered as `answers` says."""

    def __init__(self, folder, names, password=PASSWORD, replace=(), cancel_password=False):
        self.folder = folder
        self.args = [n if n.startswith("--") else win_path(folder / n) for n in names]
        self.proc = start_wine(folder / "doc.exe", *self.args)
        self.password, self.replace, self.cancel_password = password, set(replace), cancel_password
        self.questions, self.report, self.passwords = [], None, 0

    def run(self, timeout=120):
        end = time.monotonic() + timeout
        while self.proc.popen.poll() is None:
            assert time.monotonic() < end, "the conversion did not end"
            boxes = message_boxes()
            if not boxes and find_windows(name=NEW_PASSWORD_TITLE):
                self.passwords += 1
                if self.cancel_password:
                    xdotool("windowfocus", find_windows(name=NEW_PASSWORD_TITLE)[0])
                    time.sleep(0.3)
                    xdotool("key", "Escape")
                else:
                    type_new_password(self.password)
                wait_until(lambda: not find_windows(name=NEW_PASSWORD_TITLE), timeout=60)
                continue
            if not boxes:
                time.sleep(0.2)
                continue
            box = boxes[0]
            if box["heading"].startswith("Convert the dropped"):
                self.questions.append(box)
                press(6)
            elif box["heading"].startswith("The file “"):
                self.questions.append(box)
                target = box["heading"].split("“")[1].split("”")[0]
                press(6 if target in self.replace else 7)
            else:
                self.report = box
                press(1)
            time.sleep(0.3)
        return self

    def lines(self):
        """The report's per-file lines (between the count and the closing line)."""
        blocks = self.report["body"].replace("\r\n", "\n").split("\n\n")
        return blocks[1].split("\n")

    def kill(self):
        self.proc.kill()


@pytest.fixture
def batch():
    started = []

    def run(folder, names, **kw):
        b = Batch(folder, names, **kw)
        started.append(b)
        return b.run()

    yield run
    for b in started:
        b.kill()


def decrypt(folder, exe):
    (folder / "pw").write_bytes(PASSWORD.encode())
    out = folder / (exe + ".out")
    result = run_wine(DOCTOOL, "decrypt", "--password-file", win_path(folder / "pw"), "--in",
                      win_path(folder / exe), "--out", win_path(out), timeout=120)
    assert result.returncode == 0, result.stderr
    return out.read_bytes().decode("utf-8")


def inspect(path):
    result = run_wine(DOCTOOL, "inspect", "--in", win_path(path), timeout=60)
    return json.loads(result.stdout)


def test_text_files_in_every_encoding_become_documents_with_one_password(doc_folder, batch):
    f = doc_folder
    sources = {
        "a.txt": TEXT.encode("utf-8"),
        "b.TXT": b"\xff\xfe" + TEXT.encode("utf-16-le"),
        "c.txt": TEXT.replace("–", "-").encode("cp1252"),
        "empty.txt": b"",
        "x.pdf": b"%PDF-1.4\n",
        "d.txt.bak": TEXT.encode("utf-8"),
    }
    for name, data in sources.items():
        (f / name).write_bytes(data)
    names = list(sources)
    b = batch(f, names)
    assert len(b.questions) == 1 and b.passwords == 1
    assert b.report["heading"] == "Conversion finished"
    body = b.report["body"].replace("\r\n", "\n").split("\n\n")
    assert body[0] == "Files converted: 4 of 6."
    w = lambda n: win_path(f / n)
    assert b.lines() == [
        CONVERTED.format(w("a.txt"), w("a.exe")),
        CONVERTED.format(w("b.TXT"), w("b.exe")),
        CONVERTED.format(w("c.txt"), w("c.exe")),
        f"“{w('empty.txt')}” → “{w('empty.exe')}”: empty text, saved a document without a password",
        f"“{w('x.pdf')}”: can’t convert, only files with the .txt extension can become locked documents",
        f"“{w('d.txt.bak')}”: can’t convert, only files with the .txt extension can become locked documents",
    ]
    assert body[2] == CLOSING
    want = TEXT.replace("\n", "\r\n")
    assert decrypt(f, "a.exe") == want
    assert decrypt(f, "b.exe") == want
    assert decrypt(f, "c.exe") == want.replace("–", "-")
    # One key for the batch: the same salt and strength (Lower) in every document.
    headers = [inspect(f / n)["header"] for n in ("a.exe", "b.exe", "c.exe")]
    assert len({h["salt"] for h in headers}) == 1 and headers[0]["memoryKiB"] == 262144
    assert inspect(f / "empty.exe")["kind"] == "none"
    assert not (f / "d.txt.exe").exists() and not (f / "x.exe").exists()
    for name, data in sources.items():
        assert (f / name).read_bytes() == data, f"{name} was changed"
    # The empty one is a password-less program: it opens straight into its editor.
    editor = start_wine(f / "empty.exe")
    try:
        assert wait_until(lambda: find_windows(name="empty – Hollowbrick Quillcrest"), timeout=40)
        assert not find_windows(name=NEW_PASSWORD_TITLE)
    finally:
        editor.kill()


def test_cancel_at_the_first_password_shows_nothing_and_after_a_skip_says_so(doc_folder, batch):
    f = doc_folder
    (f / "a.txt").write_text("secret")
    (f / "x.pdf").write_text("pdf")
    b = batch(f, ["a.txt"], cancel_password=True)
    assert b.passwords == 1 and b.report is None and exit_code(b.proc.popen.returncode) == 0
    b = batch(f, ["x.pdf", "a.txt", "a.txt"], cancel_password=True)
    assert b.report["heading"] == "Nothing was converted"
    assert b.report["body"].replace("\r\n", "\n").split("\n\n")[0] == "Files converted: 0 of 3."
    assert b.lines()[-1] == "The conversion was canceled. The remaining files were left unchanged."
    assert len(b.lines()) == 2
    assert not (f / "a.exe").exists()


def test_refusals_and_bad_input_each_get_a_clear_line_and_leave_nothing_behind(doc_folder, batch):
    f = doc_folder
    files = {
        "ok.txt": b"fine\n",
        "binary.txt": b"MZ\x90\x00\x03\x00\x00\x00\x04\x00",
        "lone.txt": b"\xff\xfe" + "a".encode("utf-16-le") + b"\x00\xd8" + "b".encode("utf-16-le"),
        "latin.txt": b"na\xefve \xe9t\xe9 \xc3(",  # not UTF-8: read in the ANSI code page
        "日本語 ∑.txt": "名前の外\n".encode("utf-8"),
        "held.txt": b"held text",
        "busy.txt": b"new text for a busy target",
        "kept.txt": b"kept",
        "doc.txt": b"would overwrite the running program",
    }
    for name, data in files.items():
        (f / name).write_bytes(data)
    (f / "busy.exe").write_bytes(b"old busy target")
    (f / "kept.exe").write_bytes(b"old kept target")
    with open(f / "big.txt", "wb") as big:  # sparse: one byte over the limit
        big.truncate(1024 * 1024 * 1024 + 1)
    held = start_wine(TOOLS / "holdfile.exe", win_path(f / "held.txt"), 60)
    busy = start_wine(TOOLS / "holdfile.exe", win_path(f / "busy.exe"), 60, "--share-read")
    try:
        assert held.wait_for_output("held") and busy.wait_for_output("held")
        names = ["ok.txt", "--cleanup", "binary.txt", "lone.txt", "latin.txt", "日本語 ∑.txt", "held.txt",
                 "busy.txt", "kept.txt", "doc.txt", "big.txt"]
        b = batch(f, names, replace=[win_path(f / "busy.exe")])
    finally:
        held.kill()
        busy.kill()
    w = lambda n: win_path(f / n)
    lines = b.lines()
    assert b.report["heading"] == "Conversion finished" and b.passwords == 1
    assert b.report["body"].replace("\r\n", "\n").split("\n\n")[0] == "Files converted: 3 of 11."
    assert lines[0] == CONVERTED.format(w("ok.txt"), w("ok.exe"))
    assert lines[1] == "“--cleanup”: can’t convert, only files with the .txt extension can become locked documents"
    assert lines[2].startswith(f"“{w('binary.txt')}”: can’t read (error 13: ")
    assert lines[3].startswith(f"“{w('lone.txt')}”: can’t read (error 1113: ")
    assert lines[4] == CONVERTED.format(w("latin.txt"), w("latin.exe"))
    assert lines[5] == CONVERTED.format(w("日本語 ∑.txt"), w("日本語 ∑.exe"))
    assert lines[6].startswith(f"“{w('held.txt')}”: can’t read (error 32: ")
    assert lines[7].startswith(f"“{w('busy.exe')}”: couldn’t save (step 5, error ")
    assert lines[8] == f"“{w('kept.exe')}”: already exists, left unchanged"
    assert lines[9] == f"“{w('doc.exe')}”: this is the open document, skipped"
    assert lines[10].startswith(f"“{w('big.txt')}”: can’t read (error 223: ")
    assert decrypt(f, "latin.exe") == "naïve été Ã("
    assert decrypt(f, "日本語 ∑.exe") == "名前の外\r\n"
    # Nothing half-written, the targets that were kept or busy untouched, the sources unchanged.
    assert (f / "busy.exe").read_bytes() == b"old busy target"
    assert (f / "kept.exe").read_bytes() == b"old kept target"
    for name in ("binary", "lone", "held", "big"):
        assert not (f / f"{name}.exe").exists()
    assert not list(f.glob("*.new"))
    for name, data in files.items():
        assert (f / name).read_bytes() == data, f"{name} was changed"


def test_passphrase_copied_for_the_batch_leaves_the_clipboard_with_the_conversion(doc_folder):
    """The passphrase generated and copied in the batch's password dialog serves every file and
    is taken off the clipboard when the conversion ends (the dialog says nothing about the
    30 seconds here, since the program does not stay to count them)."""
    from editor_session import clipboard

    f = doc_folder
    (f / "a.txt").write_bytes(TEXT.encode("utf-8"))
    proc = start_wine(f / "doc.exe", win_path(f / "a.txt"))
    try:
        assert wait_until(message_boxes, timeout=60)
        press(6)
        dialog = wait_until(lambda: find_windows(name=NEW_PASSWORD_TITLE), timeout=60)[0]
        xdotool("windowfocus", dialog)
        time.sleep(0.3)
        # The strength list (Lower), then the passphrase and its copy by their mnemonics; Tab
        # from the copy button back to the list, where Return accepts.
        xdotool("key", "--delay", 60, "Tab", "Tab", "Tab", "Up", "alt+g")
        time.sleep(0.5)
        xdotool("key", "alt+c")
        phrase = wait_until(lambda: clipboard()["text"], timeout=5)
        assert phrase and len(phrase.split(" ")) == 7, phrase
        screenshot(ARTIFACTS / "convert-passphrase-copied.png")
        xdotool("key", "--delay", 60, "Tab", "Return")
        report = wait_until(message_boxes, timeout=120)
        assert report[0]["heading"] == "Conversion finished", report
        press(1)
        proc.wait(timeout=30)
        assert clipboard()["text"] is None, "the passphrase outlived the conversion"
        (f / "pw").write_bytes(phrase.encode())
        out = f / "a.out"
        result = run_wine(DOCTOOL, "decrypt", "--password-file", win_path(f / "pw"), "--in", win_path(f / "a.exe"),
                          "--out", win_path(out), timeout=120)
        assert result.returncode == 0, result.stderr
        assert out.read_bytes().decode() == TEXT.replace("\n", "\r\n")
    finally:
        proc.kill()
