"""The new-password dialog, driven as a person would: keytool asks for a new password the way
the program does (on the secure desktop, where the live check line speaks), xdotool types and
clicks, non-ASCII text arrives through the clipboard (xdotool's typing of it is unreliable
under Wine). The check line, the passphrase block and the clipboard note are reported by
keytool itself, since another process cannot read windows of another desktop under Wine."""
import json
import subprocess
import time

import pytest

from conftest import ARTIFACTS, TOOLS, screenshot, start_wine, wait_until, xdotool
from editor_session import clipboard, copy_elsewhere, tool

KEYTOOL = TOOLS / "keytool.exe"

SHORT = "The password is still shorter than 12 characters"
MISMATCH = "The passwords don’t match yet"
PHRASE = "The password is a random passphrase"
MEETS = "The password meets the rules and both boxes match"
ERR_MISMATCH = "The passwords don’t match."
ERR_EMPTY = "The password is empty. Enter a password or generate a random passphrase."
ERR_SHORT = "The password must have at least 12 characters. The easiest way is to generate a random passphrase."
NOTE_LOWER = ("Lower strength needs less memory but makes guessing the password faster. "
              "Choose it only on a computer with little memory.")
NOTE_STANDARD = "Recommended: good protection against password guessing and reasonably fast opening."


def decode(hexed):
    units = bytes.fromhex(hexed)
    return b"".join(units[i + 1:i + 2] + units[i:i + 1] for i in range(0, len(units), 2)).decode("utf-16-le")


class NewDialog:
    """One keytool run with its new-password dialog open."""

    def __init__(self, *args):
        self.proc = start_wine(KEYTOOL, "new", *args)
        self.info = self.json("ready")

    def lines(self, prefix):
        return [l[len(prefix) + 1:] for l in self.proc.stdout.splitlines() if l.startswith(prefix + " ")]

    def json(self, prefix, timeout=20.0):
        self.proc.wait_for_output(prefix + " ", timeout=timeout)
        return json.loads(self.lines(prefix)[0])

    def check(self):
        """The check line's latest text."""
        found = self.lines("check")
        return json.loads(found[-1])["text"] if found else None

    def wait_check(self, text, timeout=5.0):
        assert wait_until(lambda: self.check() == text, timeout=timeout), f"check line: {self.check()!r}, want {text!r}"

    def phrase_shown(self):
        found = self.lines("phrase")
        return bool(found) and found[-1] == "true"

    def rects(self):
        moved = self.lines("rects")
        return json.loads(moved[-1]) if moved else self.info

    def click(self, name):
        time.sleep(0.1)  # a move of the dialog is reported within 20 ms
        left, top, right, bottom = self.rects()[name]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        time.sleep(0.25)

    def type(self, box, text):
        self.click(box)
        xdotool("type", "--delay", 15, text)

    def paste(self, box, text):
        copy_elsewhere(text)
        self.click(box)
        xdotool("key", "ctrl+v")
        time.sleep(0.3)

    def keys(self, *keys):
        xdotool("key", "--delay", 40, *keys)

    def result(self, timeout=20.0):
        res = self.json("result", timeout)
        res["password"] = decode(res["password"])
        return res

    def kill(self):
        self.proc.kill()


@pytest.fixture
def new_dialog():
    started = []

    def start(*args):
        d = NewDialog(*args)
        started.append(d)
        return d

    yield start
    for d in started:
        d.kill()


def test_dialog_starts_with_standard_strength_and_returns_its_costs(new_dialog):
    d = new_dialog("--name", "Notes")
    assert d.info["caption"] == "New password – Hollowbrick Quillcrest"
    assert d.info["heading"] == "Choose a password for “Notes”"
    assert d.info["selection"] == 1 and d.info["generateShown"] and not d.info["introShown"]
    password = "correct horse battery staple"
    d.type("password", password)
    d.type("confirm", password)
    d.wait_check(MEETS)
    d.keys("Return")
    res = d.result()
    assert res == {"accepted": True, "secure": True, "memoryKiB": 1048576, "passes": 3, "lanes": 4,
                   "device": False, "password": password}


# Text pasted into both boxes, the check line then, and what OK finds.
LENGTH_CASES = [
    # Eleven letters and a combining acute that NFC folds into the last one: 11 code points.
    pytest.param("abcdefghije\u0301", SHORT, ERR_SHORT, id="11-letters-plus-combining-accent"),
    # Twelve emoji: 24 UTF-16 units, 12 code points.
    pytest.param("\U0001F600" * 6 + "\U0001F680" * 6, MEETS, None, id="12-emoji"),
    pytest.param("elevenchars", SHORT, ERR_SHORT, id="11-ascii"),
]


@pytest.mark.parametrize("text,line,error", LENGTH_CASES)
def test_minimum_length_counts_code_points_after_normalisation(new_dialog, text, line, error):
    d = new_dialog()
    d.paste("password", text)
    d.paste("confirm", text)
    d.wait_check(line)
    d.click("ok")
    if error is None:
        res = d.result()
        assert res["accepted"] and res["password"] == text
    else:
        d.wait_check(error)
        d.keys("Escape")
        assert d.result()["accepted"] is False


def test_check_line_when_typing_the_confirmation_first(new_dialog):
    d = new_dialog()
    d.type("confirm", "a")
    d.wait_check(SHORT)
    d.type("password", "twelve chars")
    d.wait_check(MISMATCH)
    d.click("confirm")
    d.keys("BackSpace")
    d.wait_check("")
    d.keys("Escape")
    assert d.result()["accepted"] is False


def test_ok_with_a_mismatch_empties_both_boxes_and_keeps_the_error_until_the_next_edit(new_dialog):
    d = new_dialog()
    d.type("password", "correct horse battery")
    d.type("confirm", "correct horse batterx")
    d.wait_check(MISMATCH)
    d.click("ok")
    d.wait_check(ERR_MISMATCH)
    time.sleep(0.5)  # a key press in the boxes does not replace it
    d.click("password")
    assert d.check() == ERR_MISMATCH
    # Both boxes are empty now: typing the same text into both is accepted.
    d.type("password", "twelve chars!")
    d.wait_check("")
    d.type("confirm", "twelve chars!")
    d.wait_check(MEETS)
    d.keys("Return")
    res = d.result()
    assert res["accepted"] and res["password"] == "twelve chars!"


def test_ok_with_both_boxes_empty_says_so(new_dialog):
    d = new_dialog()
    d.click("ok")
    d.wait_check(ERR_EMPTY)
    d.keys("Escape")
    assert d.result()["accepted"] is False


def test_a_passphrase_fills_both_boxes_and_an_edit_leaves_passphrase_mode(new_dialog):
    d = new_dialog()
    d.click("generate")
    assert wait_until(d.phrase_shown, timeout=5)
    d.wait_check(PHRASE)
    d.type("confirm", "x")
    assert wait_until(lambda: not d.phrase_shown(), timeout=5)
    d.wait_check(MISMATCH)
    d.keys("Escape")
    assert d.result()["accepted"] is False


def test_untouched_passphrase_is_returned_with_standard_strength(new_dialog):
    d = new_dialog()
    d.click("generate")
    assert wait_until(d.phrase_shown, timeout=5)
    d.click("ok")
    res = d.result()
    words = res["password"].split(" ")
    assert res["accepted"] and len(words) == 7 and all(w.isascii() and w for w in words), repr(res["password"])
    assert (res["memoryKiB"], res["passes"], res["lanes"]) == (1048576, 3, 4)


def test_second_passphrase_clears_the_first_from_the_clipboard(new_dialog):
    d = new_dialog()
    d.click("generate")
    assert wait_until(d.phrase_shown, timeout=5)
    d.click("copy")
    assert wait_until(lambda: d.lines("copied") and d.lines("copied")[-1] == "true", timeout=5)
    first = clipboard()["text"]
    assert first and len(first.split(" ")) == 7
    d.click("generate")
    # At once, not 30 seconds later.
    assert wait_until(lambda: clipboard()["text"] is None, timeout=3), "the first passphrase stayed on the clipboard"
    assert d.lines("copied")[-1] == "false"
    d.click("ok")
    res = d.result()
    assert res["accepted"] and res["password"] != first and len(res["password"].split(" ")) == 7


def test_conversion_shows_its_intro_and_no_clipboard_note(new_dialog):
    d = new_dialog("--purpose", "2", "--hide-note")
    assert d.info["heading"] == "Password for the files being converted" and d.info["introShown"]
    d.click("generate")
    assert wait_until(d.phrase_shown, timeout=5)
    d.click("copy")
    assert wait_until(lambda: clipboard()["text"] is not None, timeout=3)
    time.sleep(0.3)
    assert not d.lines("copied")
    d.keys("Escape")
    assert d.result()["accepted"] is False
    # Cancelling does not take the clipboard away: the guard clears it on its own schedule.


def test_strength_notes_follow_the_list_and_lower_returns_256_mib(new_dialog):
    d = new_dialog()
    password = "correct horse battery staple"
    d.type("password", password)
    d.type("confirm", password)
    # From the confirmation: Tab to "Show password", Tab to the closed list; arrows choose.
    notes = lambda: [json.loads(n)["text"] for n in d.lines("note")]
    d.keys("Tab", "Tab", "Up")
    assert wait_until(lambda: notes() == [NOTE_LOWER], timeout=5), notes()
    d.keys("Down")
    assert wait_until(lambda: notes() == [NOTE_LOWER, NOTE_STANDARD], timeout=5), notes()
    d.keys("Up")
    assert wait_until(lambda: notes()[-1] == NOTE_LOWER, timeout=5), notes()
    d.keys("Return")
    res = d.result()
    assert (res["memoryKiB"], res["passes"], res["lanes"]) == (262144, 3, 4)


def test_keys_another_program_injects_never_reach_the_new_password(new_dialog):
    """Choosing a password is the person's act, also on the regular desktop where SendInput
    reaches the dialog: injected letters and an injected Enter do nothing. The person's Enter
    after them sets exactly what the person typed (a mismatch would keep the dialog open)."""
    d = new_dialog("--regular")
    d.type("password", "quiet meadow river 7")
    d.type("confirm", "quiet meadow river 7")
    injected = tool("inject", "keys", "x", "y", "Return")
    assert injected and injected["sent"] == injected["expected"], injected
    d.keys("Return")
    res = d.result()
    assert res["accepted"] and res["password"] == "quiet meadow river 7"


def test_rows_that_come_and_go_leave_the_top_edge_in_place(new_dialog, tmp_path):
    """Generating a passphrase and ticking or unticking the hardware-key box add and remove rows:
    the dialog grows and shrinks at its bottom while its top edge and the password box stay
    where the person is looking. The states side by side: e2e-artifacts/newpwd-keeps-top.png."""
    d = new_dialog("--device-box")
    window = lambda: d.rects()["window"]
    start = d.rects()
    shots = [screenshot(tmp_path / "0.png")]
    states = [start]
    for control, grows in (("generate", True), ("pico", True), ("pico", False)):
        before = window()
        d.click(control)
        assert wait_until(lambda: (window()[3] > before[3]) == grows and window()[3] != before[3], timeout=5), \
            (control, before, window())
        time.sleep(0.3)  # the repaint after the move
        states.append(d.rects())
        shots.append(screenshot(tmp_path / f"{len(shots)}.png"))
    left = min(s["window"][0] for s in states) - 20
    top = min(s["window"][1] for s in states) - 20
    right = max(s["window"][2] for s in states) + 20
    bottom = max(s["window"][3] for s in states) + 20
    crop = f"[{right - left}x{bottom - top}+{max(0, left)}+{max(0, top)}]"
    args = ["montage"]
    for shot, label in zip(shots, ["start", "generated", "Pico 2 ticked", "Pico 2 unticked"]):
        args += ["-label", label, f"{shot}{crop}"]
    subprocess.run(args + ["-geometry", "+8+8", "-tile", "4x", "-background", "#7F7F7F",
                           str(ARTIFACTS / "newpwd-keeps-top.png")], check=True, capture_output=True)
    for state in states[1:]:
        assert state["window"][1] == start["window"][1], (start, state)
        assert state["password"][1] == start["password"][1], (start, state)
    d.keys("Escape")
    assert d.result()["accepted"] is False

