"""Driving the real editor under Wine as a person would (xdotool: hardware input) and as other
programs would (the Windows helpers in tests/tools: injected input, window messages, another
clipboard user)."""
import json
import subprocess
import time

from conftest import TOOLS, run_wine, start_wine, wait_until, wait_window, xdotool

# Control and command ids of the main window.
EDITOR = 1191
MESSAGE, POSITION, SIZE, CLIPBOARD, DESKTOP, CAPTURE, LOCK = 1201, 1202, 1203, 1205, 1206, 1207, 1208
SAVE, CUT, COPY, PASTE, SELECT_ALL, LOCK_NOW, CAPTURE_TOGGLE = 40101, 40202, 40203, 40204, 40205, 40301, 40308

REFUSED = "Copying and selecting only with a physical keyboard or mouse"


# winmsg's questions that only read: asked again when a busy machine leaves one unanswered.
READ_ONLY = {("winmsg", "popup"), ("winmsg", "info")}


def tool(name, *args, timeout=60):
    """Runs a helper and returns its JSON answer (None when it printed none)."""
    attempts = 3 if (name, args[0] if args else None) in READ_ONLY else 1
    for attempt in range(attempts):
        if attempt:
            time.sleep(0.3)
        result = run_wine(TOOLS / f"{name}.exe", *args, timeout=timeout)
        lines = [line for line in result.stdout.splitlines() if line.startswith("{")]
        if lines:
            return json.loads(lines[-1])
    return None


def clipboard():
    """What another program finds on the clipboard: text (None when there is none) and formats."""
    return tool("cliptool", "read")


def copy_elsewhere(text):
    assert tool("cliptool", "copy", text)["copied"]


class Editor:
    """The editor of a fresh doc.exe: an empty document without a password."""

    def __init__(self, folder):
        self.process = start_wine(folder / "doc.exe")
        self.window = wait_window(name="doc – Hollowbrick Quillcrest", timeout=40)
        wait_until(lambda: self.info() is not None, timeout=20)
        self.click_text()

    # ---- reading the window from outside (only what any program may read) ----

    def info(self):
        return tool("winmsg", "info")  # asked again by tool() when a busy machine leaves it unanswered

    def field(self, field_id):
        return self.info()["fields"][str(field_id)]

    def field_text(self, field_id):
        f = self.field(field_id)
        return f["text"] if f["visible"] else None

    def selection(self):
        return tuple(self.info()["selection"])

    def wait_field(self, field_id, predicate, timeout=10.0):
        """Waits until predicate(text or None when hidden) holds; returns that text."""
        found = {}

        def check():
            found["text"] = self.field_text(field_id)
            return predicate(found["text"])

        assert wait_until(check, timeout=timeout, interval=0.2), f"field {field_id}: {found.get('text')!r}"
        return found["text"]

    def counts(self):
        return self.field_text(SIZE)

    # ---- the person at the keyboard and mouse ----

    def click_text(self, x=None, y=None, button=1):
        left, top, right, bottom = self.info()["editor"]
        x = left + (right - left) // 2 if x is None else left + x
        y = top + (bottom - top) // 2 if y is None else top + y
        xdotool("mousemove", x, y, "click", button)
        time.sleep(0.2)

    def keys(self, *keys):
        xdotool("key", "--delay", 40, *keys)
        time.sleep(0.3)

    def type(self, text):
        xdotool("type", "--delay", 20, text)
        time.sleep(0.3)

    def type_lines(self, *lines):
        for i, line in enumerate(lines):
            if i:
                self.keys("Return")
            self.type(line)

    def wait_counts(self, lines, characters, timeout=10.0):
        want = f"Lines: {lines} · Characters: {characters}"
        self.wait_field(SIZE, lambda text: text == want, timeout=timeout)

    def close(self):
        """Leaves as a person does: Alt+F4, and "Don't save" (Alt+N) when typed text is unsaved."""
        if self.process.popen.poll() is None:
            xdotool("key", "alt+F4", check=False)
            try:
                self.process.wait(timeout=3)
                return
            except subprocess.TimeoutExpired:
                pass
            xdotool("key", "alt+n", check=False)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def kill(self):
        self.process.kill()
