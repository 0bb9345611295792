"""Clipboard guard, capture hiding and the status bar of the real editor under Wine."""
import subprocess
import time

import pytest

from conftest import TOOLS, start_wine, wait_until, xdotool
from editor_session import (CAPTURE, CLIPBOARD, LOCK, MESSAGE, POSITION, REFUSED, SIZE, Editor, clipboard,
                            copy_elsewhere, tool)

EXCLUSION_FORMATS = {"ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory",
                     "CanUploadToCloudClipboard"}
TEXT = "secret words"


@pytest.fixture
def editor(doc_folder):
    e = Editor(doc_folder)
    yield e
    e.kill()


def xclip_text():
    """What an X11 program gets from the clipboard (None: nothing). A busy Wine sometimes keeps
    the selection without ever answering for it; such a reader gets nothing either."""
    try:
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    return out.stdout if out.returncode == 0 else None


class TestClipboard:
    def test_copy_is_guarded_and_cleared_after_thirty_seconds(self, editor):
        editor.type(TEXT)
        editor.keys("ctrl+a")
        before_copy = time.monotonic()
        editor.keys("ctrl+c")
        board = clipboard()
        assert board["text"] == TEXT
        assert EXCLUSION_FORMATS <= set(board["zero_formats"]), board
        assert xclip_text() == TEXT, "the text reaches the other X11 programs too"
        first = editor.wait_field(CLIPBOARD, lambda t: t is not None)
        after_copy = time.monotonic()
        assert first in ("Clipboard clears in 30 s", "Clipboard clears in 29 s")

        # Each look at the field runs a helper, which takes a while on a busy machine: the
        # moment the field vanished lies between the start of the last look that still saw it
        # and the end of the first look that did not. The countdown is read along the way.
        seen, last_present = [], None
        end = time.monotonic() + 40
        while time.monotonic() < end:
            started = time.monotonic()
            text = editor.field_text(CLIPBOARD)
            if text is None:
                gone_by = time.monotonic()
                break
            seen.append(int(text.split()[-2]))
            last_present = started
            time.sleep(0.2)
        else:
            raise AssertionError(f"the field still shows after 40 s: {seen[-3:]}")
        assert seen == sorted(seen, reverse=True) and any(s <= 20 for s in seen), seen
        latest_possible = gone_by - before_copy
        earliest_possible = last_present - after_copy
        assert latest_possible >= 29.0, f"field vanished at most {latest_possible:.1f} s after the copy"
        assert earliest_possible <= 32.5, f"field vanished no sooner than {earliest_possible:.1f} s after the copy"
        assert clipboard()["text"] is None
        assert not xclip_text()

    def test_another_programs_copy_is_kept(self, editor):
        editor.type(TEXT)
        editor.keys("ctrl+a", "ctrl+c")
        editor.wait_field(CLIPBOARD, lambda t: t is not None)
        copy_elsewhere("their own text")
        editor.wait_field(CLIPBOARD, lambda t: t is None, timeout=2.5)
        # Leaving clears only our own text.
        editor.close()
        assert clipboard()["text"] == "their own text"

    def test_exit_right_after_copy_empties_the_clipboard(self, editor):
        editor.type(TEXT)
        editor.keys("ctrl+a", "ctrl+c")
        assert clipboard()["text"] == TEXT
        editor.close()
        assert editor.process.popen.poll() is not None, "the editor did not close"
        assert clipboard()["text"] is None

    def test_busy_clipboard_copies_nothing_and_cut_keeps_the_selection(self, editor):
        editor.type(TEXT)
        copy_elsewhere("before")
        holder = start_wine(TOOLS / "cliptool.exe", "hold", 6)
        try:
            assert holder.wait_for_output("held")
            editor.keys("ctrl+a", "ctrl+c")
            editor.keys("ctrl+x")
            selection = editor.selection()
            assert selection == (0, len(TEXT)), "the failed cut removed the selection"
            assert editor.counts() == f"Lines: 1 · Characters: {len(TEXT)}"
            assert editor.field_text(CLIPBOARD) is None
        finally:
            holder.wait(timeout=30)
        assert clipboard()["text"] == "before"


class TestCaptureHiding:
    def test_failure_is_reported_and_the_toggle_still_works(self, editor):
        # Wine has no display affinity: the failure path is what runs here.
        assert editor.field_text(CAPTURE) == "Can’t hide from screen capture"
        rect = editor.field(CAPTURE)["rect"]
        xdotool("mousemove", (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2, "click", 1)
        editor.wait_field(CAPTURE, lambda t: t == "Visible to screen capture", timeout=3)
        # A click faked by another program does not switch it back.
        tool("inject", "click", (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)
        time.sleep(0.5)
        assert editor.field_text(CAPTURE) == "Visible to screen capture"
        assert editor.field_text(MESSAGE) == REFUSED
        xdotool("mousemove", (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2, "click", 1)
        editor.wait_field(CAPTURE, lambda t: t == "Can’t hide from screen capture", timeout=3)
        # Typing still works.
        editor.click_text()
        editor.type("ok")
        editor.wait_counts(1, 2)


class TestStatusBar:
    def test_caret_after_a_backward_selection(self, editor):
        editor.type_lines("first line", "second", "third line")
        editor.keys("ctrl+Home", "Down", "Down", "Right", "Right", "Right", "Right")
        assert editor.field_text(POSITION) == "Ln 3, Col 5"
        editor.keys("shift+Up", "shift+Up", "shift+Home")
        assert editor.field_text(POSITION) == "Ln 1, Col 1, 20 selected"
        assert editor.field_text(SIZE) == "Lines: 3 · Characters: 26"

    def test_emoji_is_one_column(self, editor):
        copy_elsewhere("a\U0001F600b")
        editor.keys("ctrl+v")
        editor.keys("End")
        assert editor.field_text(POSITION) == "Ln 1, Col 4"
        assert editor.field_text(SIZE) == "Lines: 1 · Characters: 3"

    def test_narrowing_gives_up_the_size_field_first(self, editor):
        editor.type("some text")
        xdotool("windowsize", editor.window, 900, 400)

        def layout(window_width):
            xdotool("windowsize", editor.window, window_width, 400)
            time.sleep(0.6)
            info = editor.info()
            fields = {int(k): (v["visible"], v["rect"][2] - v["rect"][0]) for k, v in info["fields"].items()}
            return info["bar"][2] - info["bar"][0], fields

        bar, wide = layout(900)
        frame = 900 - bar
        assert wide[SIZE][0] and wide[POSITION][0] and wide[CAPTURE][0]
        pad, gap = 12, 16
        # The lock field keeps its text ("No password") and its place.
        lock = wide[LOCK][1] + gap if wide[LOCK][0] else 0
        # Everything just fits, then one pixel less.
        need = 2 * pad + wide[POSITION][1] + wide[SIZE][1] + wide[CAPTURE][1] + 2 * gap + lock
        _, fits = layout(need + frame)
        assert fits[SIZE][0]
        _, narrower = layout(need + frame - 1)
        assert not narrower[SIZE][0], "the size field goes first"
        assert narrower[POSITION] == wide[POSITION] and narrower[CAPTURE] == wide[CAPTURE]
        # Without the size field the rest fits until the position has to take its short form
        # (the capture field keeps its text: hiding failed here, and Wine has no symbol font).
        need = 2 * pad + wide[POSITION][1] + wide[CAPTURE][1] + gap + lock
        _, short = layout(need + frame - 1)
        assert short[POSITION][0] and short[POSITION][1] < wide[POSITION][1], "position in its short form"
        assert short[CAPTURE] == wide[CAPTURE]

    def test_notice_vanishes_after_four_seconds(self, editor):
        editor.type("abc")
        tool("inject", "keys", "shift+Left")
        shown = time.monotonic()
        editor.wait_field(MESSAGE, lambda t: t == REFUSED, timeout=2)
        editor.wait_field(MESSAGE, lambda t: t is None, timeout=8)
        gone = time.monotonic() - shown
        assert 3.5 <= gone <= 5.8, f"notice vanished after {gone:.1f} s"
