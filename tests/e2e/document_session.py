"""Driving whole document sessions of the real executable under Wine: a copy of the program is
the document, started, unlocked, edited, saved and closed as a person would (xdotool), with
its message boxes read from outside (sessiontool) and its files checked with doctool.

The password dialogs run on the secure desktop, whose windows another process cannot read
under Wine; they are found by their X window titles and answered with the keyboard (the
password box has the focus when they open)."""
import json
import os
import re
import signal
import shutil
import subprocess
import time
from pathlib import Path

from conftest import ARTIFACTS, EXE, TOOLS, find_windows, run_wine, screenshot, start_wine, wait_until, wait_window, \
    win_path, xdotool

APP = "Hollowbrick Quillcrest"
NEW_PASSWORD = f"New password – {APP}"
UNLOCK = f"Unlock – {APP}"
PASSWORD = "granite meadow lantern 4417"
# Documents made by doctool: small Argon2 costs keep each unlock and save short.
SMALL = ["--memory", "256", "--passes", "1", "--lanes", "2"]
SHOTS = ARTIFACTS / "session"
KINDS = ("Error", "Warning", "Information", "Question")
# Every session started, so that a failed test leaves nothing running for the next one.
STARTED = []


def shot(name):
    return screenshot(SHOTS / f"{name}.png")


def tool_json(name, *args, timeout=60):
    result = run_wine(TOOLS / f"{name}.exe", *args, timeout=timeout)
    lines = [l for l in result.stdout.splitlines() if l.startswith(("{", "["))]
    return json.loads(lines[-1]) if lines else None


def doctool(*args, timeout=120):
    return run_wine(TOOLS / "doctool.exe", *args, timeout=timeout)


def fresh_copy(folder, name="notes.exe"):
    path = Path(folder) / name
    shutil.copy2(EXE, path)
    return path


def write_password(folder, password=PASSWORD):
    path = Path(folder) / "password"
    path.write_bytes(password.encode())
    return path


def make_locked(folder, text, name="notes.exe", password=PASSWORD, device_byte=None):
    """A copy of the program holding `text` locked with `password` (small Argon2 costs).
    device_byte patches the header's device kind (1: the older hardware-key scheme)."""
    folder = Path(folder)
    pw = write_password(folder, password)
    (folder / "in.txt").write_bytes(text.encode())
    r = doctool("encrypt", "--password-file", win_path(pw), "--in", win_path(folder / "in.txt"), "--out",
                win_path(folder / "doc.payload"), *SMALL)
    assert r.returncode == 0, r.stderr
    if device_byte is not None:
        data = bytearray((folder / "doc.payload").read_bytes())
        data[18] = device_byte
        (folder / "doc.payload").write_bytes(bytes(data))
    return embed(folder, folder / "doc.payload", name)


def embed(folder, payload, name="notes.exe"):
    """A copy of the program with `payload` as its document resource, written by the save code."""
    target = Path(folder) / name
    r = doctool("save", "--source", win_path(EXE), "--target", win_path(target), "--in", win_path(payload))
    assert r.returncode == 0, r.stdout + r.stderr
    return target


def decrypt(path, password_file):
    out = Path(password_file).parent / "decrypted.txt"
    out.unlink(missing_ok=True)
    r = doctool("decrypt", "--password-file", win_path(password_file), "--in", win_path(path), "--out", win_path(out))
    return r.returncode, (out.read_bytes().decode() if out.exists() else None)


def kind(path):
    r = doctool("inspect", "--in", win_path(path))
    return json.loads(r.stdout.strip().splitlines()[-1])["kind"]


# ---- message boxes of the regular desktop, as another program reads them ----

def session_windows():
    return tool_json("sessiontool", "windows") or []


def message_boxes():
    boxes = []
    for w in session_windows():
        if w["class"] != "#32770":
            continue
        statics = [c["text"] for c in w["children"] if c["class"].lower() == "static" and c["visible"] and c["text"]]
        # The icon's text names the kind (for screen readers); heading and body follow.
        kind_name = statics.pop(0) if statics and statics[0] in KINDS else ""
        buttons = {c["text"].replace("&", ""): c["rect"] for c in w["children"]
                   if c["class"].lower() == "button" and c["visible"] and c["text"]}
        boxes.append({"pid": w["pid"], "kind": kind_name, "caption": w["caption"], "heading": statics[0] if statics else "",
                      "body": "\n".join(statics[1:]), "buttons": buttons})
    return boxes


def wait_message(heading=None, timeout=30.0):
    found = {}

    def seen():
        for box in message_boxes():
            if heading is None or box["heading"] == heading:
                found["box"] = box
                return True
        return False

    assert wait_until(seen, timeout=timeout, interval=0.3), f"no message box {heading!r}: {message_boxes()}"
    return found["box"]


def press(box, label):
    left, top, right, bottom = box["buttons"][label]
    xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
    time.sleep(0.3)


def main_windows():
    return [w for w in session_windows() if w["class"] == "Quillcrest.Main"]


# ---- the password dialogs on the secure desktop ----

def answer_new_password(password=PASSWORD, lower=True):
    """Fills in the new-password dialog: password, confirmation, Lower strength, Set password."""
    wait_window(name=NEW_PASSWORD, timeout=30)
    time.sleep(0.5)
    xdotool("type", "--delay", 15, password)
    xdotool("key", "Tab")
    xdotool("type", "--delay", 15, password)
    if lower:
        xdotool("key", "--delay", 60, "Tab", "Tab", "Up")
    xdotool("key", "Return")


def answer_unlock(password=PASSWORD):
    wait_window(name=UNLOCK, timeout=60)
    time.sleep(0.5)
    xdotool("type", "--delay", 15, password)
    xdotool("key", "Return")


def cancel_dialog(title):
    wait_window(name=title, timeout=30)
    time.sleep(0.3)
    xdotool("key", "Escape")
    assert wait_until(lambda: not find_windows(name=title), timeout=10)


def editor_pid(exe_name="notes.exe", timeout=10.0):
    """The Linux pid of the editor process of the document (not its desktop-guard helper,
    which runs the same executable)."""
    import memscan
    found = {}

    def one():
        pids = [p for p in memscan.wine_processes(exe_name) if "--desktop-guard" not in memscan._cmdline(p)]
        if len(pids) == 1:
            found["pid"] = pids[0]
        return len(pids) == 1

    assert wait_until(one, timeout=timeout), f"no single editor process of {exe_name}"
    return found["pid"]


class Session:
    """One run of a document executable."""

    def __init__(self, path, unlock=None):
        self.path = Path(path)
        self.name = self.path.stem
        self.process = start_wine(self.path)
        STARTED.append(self)
        if unlock is not None:
            answer_unlock(unlock)

    def title(self, modified=False):
        return ("• " if modified else "") + f"{self.name} – {APP}"

    def wait_open(self, timeout=40):
        self.window = wait_window(name="^" + re.escape(self.title()) + "$", timeout=timeout)
        assert wait_until(lambda: self.info() is not None, timeout=20)
        return self

    def info(self):
        return tool_json("winmsg", "info")

    def current_title(self):
        return self.info()["title"]

    def field(self, field_id):
        f = self.info()["fields"][str(field_id)]
        return f["text"] if f["visible"] else None

    def wait_field(self, field_id, want, timeout=20.0):
        assert wait_until(lambda: self.field(field_id) == want, timeout=timeout, interval=0.2), \
            f"field {field_id}: {self.field(field_id)!r}, want {want!r}"

    def wait_title(self, title, timeout=20.0):
        assert wait_until(lambda: self.current_title() == title, timeout=timeout, interval=0.2), \
            f"title {self.current_title()!r}, want {title!r}"

    def click_text(self):
        left, top, right, bottom = self.info()["editor"]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        time.sleep(0.2)

    def type_lines(self, *lines):
        self.click_text()
        for i, line in enumerate(lines):
            if i:
                xdotool("key", "Return")
            xdotool("type", "--delay", 15, line)
        time.sleep(0.3)

    def keys(self, *keys):
        self.click_text()
        xdotool("key", "--delay", 40, *keys)
        time.sleep(0.3)

    def close(self):
        self.keys("alt+F4")

    def exit_code(self, timeout=30):
        code = self.process.wait(timeout=timeout)
        return code - 256 if code > 127 else code

    def running(self):
        return self.process.popen.poll() is None

    def kill(self):
        self.process.kill()


def kill_all():
    """Ends every session started and any process still running a document executable."""
    import memscan
    while STARTED:
        STARTED.pop().kill()
    for name in {"notes.exe", "second.exe"}:
        for pid in memscan.wine_processes(name):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
