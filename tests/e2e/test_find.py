"""The find bar of the real editor: Ctrl+F, Enter and F3 forwards, Shift+Enter and Shift+F3
backwards, wrap-around and not-found texts, match case, F6 and Esc, and the find box under
the same input rules as the editor. xdotool is the person at the keyboard."""
import subprocess
import time

import pytest

from conftest import ARTIFACTS, screenshot, wait_until
from editor_session import EDITOR, MESSAGE, REFUSED, Editor, tool
import memscan

FIND_BOX = 1181
FROM_START = "Continued from the beginning"
FROM_END = "Continued from the end"


@pytest.fixture
def editor(doc_folder):
    e = Editor(doc_folder)
    yield e
    e.kill()


def find(editor):
    return editor.info()["find"]


def wait_find(editor, predicate, timeout=5.0):
    seen = {}

    def check():
        seen["find"] = find(editor)
        return predicate(seen["find"])

    assert wait_until(check, timeout=timeout, interval=0.1), seen.get("find")
    return seen["find"]


def open_bar(editor):
    editor.keys("ctrl+f")
    return wait_find(editor, lambda f: f["visible"] and f["focus"] == FIND_BOX)


def inject(*args):
    result = tool("inject", *args)
    assert result and result["sent"] == result["expected"], result


def pixel(shot, x, y):
    out = subprocess.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                          "info:"], capture_output=True, text=True)
    return tuple(int(v) for v in out.stdout.strip().split(","))


def test_enter_and_shift_enter_walk_the_matches_and_wrap_both_ways(editor):
    editor.type_lines("one two One", "three one")
    editor.wait_counts(2, 20)
    open_bar(editor)
    editor.type("one")
    # The caret stands at the end: forward wraps to the first match (case ignored by default).
    editor.keys("Return")
    assert editor.selection() == (0, 3)
    assert find(editor)["status"] == FROM_START
    editor.keys("Return")
    assert editor.selection() == (8, 11), "without match case One is a match"
    assert find(editor)["status"] == ""
    editor.keys("F3")
    assert editor.selection() == (19, 22), "the match after the line break"
    editor.keys("shift+Return")
    assert editor.selection() == (8, 11)
    editor.keys("shift+F3", "shift+F3")
    assert editor.selection() == (19, 22), "backward from the first match wraps to the last"
    assert find(editor)["status"] == FROM_END
    # The find box keeps the focus all along.
    assert find(editor)["focus"] == FIND_BOX


def test_match_case_and_a_needle_across_the_line_break_is_not_found(editor):
    editor.type_lines("ABC abc", "x")
    editor.wait_counts(2, 8)
    editor.keys("ctrl+Home")
    open_bar(editor)
    editor.type("abc")
    editor.keys("Tab", "Tab", "Tab", "space", "shift+Tab", "shift+Tab", "shift+Tab")
    wait_find(editor, lambda f: f["focus"] == FIND_BOX)
    editor.keys("Return")
    assert editor.selection() == (4, 7), "match case skips ABC"
    editor.keys("Return")
    assert editor.selection() == (4, 7)
    assert find(editor)["status"] == FROM_START, "the only match, found again from the beginning"
    editor.keys("BackSpace", "BackSpace", "BackSpace")
    editor.type("ABC")
    editor.keys("Return")
    assert editor.selection() == (0, 3)


def test_long_needle_not_found_shows_forty_characters_and_typing_clears_the_red_state(editor):
    editor.type("short text")
    editor.wait_counts(1, 10)
    open_bar(editor)
    needle = "abcdefghij" * 5
    editor.type(needle)
    editor.keys("Return")
    status = wait_find(editor, lambda f: f["status"] != "")["status"]
    # The label draws the needle (its first 40 characters, unit-tested with the cut); what
    # another program reads from it leaves the searched text out.
    assert status == "Can’t find “…”."
    assert editor.selection() == (10, 10), "nothing was selected"
    left, top, right, bottom = find(editor)["box"]
    # A point of the find box's background below the text.
    x, y = right - 3, bottom - 3
    red = pixel(screenshot(ARTIFACTS / "find-not-found.png"), x, y)
    editor.keys("BackSpace")
    wait_find(editor, lambda f: f["status"] == "")
    time.sleep(0.3)
    plain = pixel(screenshot(ARTIFACTS / "find-after-typing.png"), x, y)
    assert red != plain, (red, plain)
    assert red[0] > red[1] and red[0] > red[2], f"not-found background is not reddish: {red}"


def test_f3_with_a_selected_word_opens_the_bar_without_searching(editor):
    editor.type("alpha beta alpha")
    editor.wait_counts(1, 16)
    editor.keys("Home", *["Right"] * 6, *["shift+Right"] * 4)
    assert editor.selection() == (6, 10)
    editor.keys("F3")
    wait_find(editor, lambda f: f["visible"] and f["focus"] == FIND_BOX)
    assert editor.selection() == (6, 10), "F3 with the bar hidden must not search"
    assert find(editor)["status"] == ""
    editor.keys("F3")
    assert editor.selection() == (6, 10)
    assert find(editor)["status"] == FROM_START, "the proposal was the selected word"


def test_f6_switches_and_esc_closes_returning_the_focus_to_the_editor(editor):
    editor.type("some text")
    editor.wait_counts(1, 9)
    open_bar(editor)
    editor.keys("F6")
    wait_find(editor, lambda f: f["visible"] and f["focus"] == EDITOR)
    editor.keys("F6")
    wait_find(editor, lambda f: f["focus"] == FIND_BOX)
    editor.keys("Escape")
    wait_find(editor, lambda f: not f["visible"] and f["focus"] == EDITOR)
    # The editor takes the whole height again and typing goes into the text.
    editor.type("!")
    editor.wait_counts(1, 10)


def test_injected_enter_in_the_find_box_shows_the_notice_and_does_not_search(editor):
    editor.type("find me, find me")
    editor.wait_counts(1, 16)
    open_bar(editor)
    editor.type("find")
    inject("keys", "Return")
    assert wait_until(lambda: editor.field_text(MESSAGE) == REFUSED, timeout=3)
    assert editor.selection() == (16, 16), "an injected Enter searched"
    assert find(editor)["status"] == ""
    inject("keys", "F3")
    time.sleep(0.3)
    assert editor.selection() == (16, 16), "an injected F3 searched"
    editor.keys("Return")
    assert editor.selection() == (0, 4)


def test_the_searched_text_leaves_the_process_when_the_bar_closes(editor):
    editor.type("plain words only")
    editor.wait_counts(1, 16)
    open_bar(editor)
    needle = "Quokka harbour 7731"  # not in the document: only the search holds it
    editor.type(needle)
    editor.keys("Return")
    found = wait_find(editor, lambda f: f["status"] != "")
    assert found["status"] == "Can’t find “…”.", "the label gives the searched text away"
    screenshot(ARTIFACTS / "find-status-drawn.png")
    pid = memscan.find_process("doc.exe")
    # The scan finds the needle while the box still holds it...
    assert memscan.scan(pid, needle), "the scan does not see the find box's text"
    editor.keys("Escape")
    wait_find(editor, lambda f: not f["visible"] and f["focus"] == EDITOR)
    # ... and nowhere once the bar is closed: not in the box, the last search, or the status.
    hits = memscan.scan(pid, needle, fragment=8)
    assert not hits, memscan.describe(hits)
    # Opened again, the bar proposes nothing; the search itself still works.
    open_bar(editor)
    editor.type("words")
    editor.keys("Return")
    assert wait_until(lambda: editor.selection() == (6, 11), timeout=5)
