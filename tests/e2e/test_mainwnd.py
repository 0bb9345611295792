"""The main window of the real executable under Wine, used the way a person uses it: typing,
undo, paste, the context menu, resizing and closing. The window is read back from outside by
the wndprobe helper (title, selection, line lengths, caret, open menus). Another program
cannot read the editor's text, so the text itself is read the way a person takes it out:
select all, copy, and look at the clipboard."""
import json
import subprocess
import time

import pytest

from conftest import ARTIFACTS, TOOLS, exit_code, run_wine, screenshot, start_wine, wait_until, wait_window, xdotool

TITLE_SUFFIX = " – Hollowbrick Quillcrest"


class Editor:
    def __init__(self, folder):
        self.proc = start_wine(folder / "doc.exe")
        self.window = wait_window(name="Hollowbrick Quillcrest$", timeout=30)
        wait_until(lambda: self.state().get("main"), timeout=10)

    def state(self):
        result = run_wine(TOOLS / "wndprobe.exe", "state", timeout=30)
        return json.loads(result.stdout) if result.stdout.strip() else {}

    def wait_state(self, predicate, timeout=10.0):
        last = {}

        def check():
            nonlocal last
            last = self.state()
            return predicate(last)

        assert wait_until(check, timeout=timeout, interval=0.1), f"state never matched: {last}"
        return last

    def editor_point(self, x, y):
        """Screen point at (x, y) inside the editor's client area."""
        left, top, _, _ = self.state()["editorWindow"]
        return left + x, top + y

    def click(self, x=60, y=60, button=1):
        sx, sy = self.editor_point(x, y)
        xdotool("mousemove", sx, sy, "click", button)

    def type(self, text):
        xdotool("type", "--delay", "8", text)

    def key(self, *keys, repeat=1):
        xdotool("key", "--delay", "15", "--repeat", repeat, *keys)

    def clipboard(self, escaped):
        assert run_wine(TOOLS / "wndprobe.exe", "clipboard", escaped, timeout=30).stdout.strip() == "ok"

    def copied_text(self):
        """The whole text, selected and copied with the keyboard (leaves everything selected)."""
        assert '"copied": true' in run_wine(TOOLS / "cliptool.exe", "copy", "(nothing copied)", timeout=30).stdout
        self.key("ctrl+a", "ctrl+c")

        def copied():
            out = run_wine(TOOLS / "cliptool.exe", "read", timeout=30).stdout
            text = json.loads(out)["text"] if out.strip() else None
            return text if text != "(nothing copied)" else None

        text = wait_until(copied, timeout=10, interval=0.2)
        assert text is not None, "nothing was copied"
        return text

    def close(self):
        self.proc.kill()


@pytest.fixture
def editor(doc_folder):
    ed = Editor(doc_folder)
    ed.click()
    yield ed
    ed.close()


def region_spread(shot, left, top, width, height):
    """Standard deviation of a screenshot region: 0 for a plain surface, more where something is drawn."""
    out = subprocess.run(["convert", str(shot), "-crop", f"{width}x{height}+{left}+{top}", "-colorspace", "Gray",
                          "-format", "%[fx:standard_deviation]", "info:"], capture_output=True, text=True)
    return float(out.stdout.strip() or 0)


def test_empty_document_shows_the_start_page_until_typing(editor):
    state = editor.state()
    assert state["title"] == "doc" + TITLE_SUFFIX
    assert state["lineLengths"] == [0] and state["focusIsEditor"]
    fl, ft, fr, fb = state["format"]
    ex, ey = state["editorWindow"][:2]
    # The paragraphs below the first line of the formatting rectangle.
    hints = (ex + fl, ey + ft + 40, fr - fl, 150)
    shot = screenshot(ARTIFACTS / "editor-empty.png")
    assert region_spread(shot, *hints) > 0.02, "no start page drawn"

    editor.type("x")
    editor.wait_state(lambda s: s["lineLengths"] == [1])
    shot = screenshot(ARTIFACTS / "editor-one-character.png")
    assert region_spread(shot, *hints) < 0.005, "the start page stays after typing"

    editor.key("BackSpace")
    editor.wait_state(lambda s: s["lineLengths"] == [0])
    shot = screenshot(ARTIFACTS / "editor-empty-again.png")
    assert region_spread(shot, *hints) > 0.02, "the start page does not come back"


def test_typing_marks_the_title_and_undo_steps_back(editor):
    editor.type("abc")
    state = editor.wait_state(lambda s: s["lineLengths"] == [3])
    assert state["title"] == "• doc" + TITLE_SUFFIX
    editor.key("ctrl+z")
    editor.wait_state(lambda s: s["lineLengths"] == [2] and s["sel"] == [2, 2])
    assert editor.copied_text() == "ab"
    editor.key("End", "ctrl+z", "ctrl+z")
    editor.wait_state(lambda s: s["lineLengths"] == [0])
    # Nothing left to undo: a further Ctrl+Z changes nothing, and the mark stays.
    editor.key("ctrl+z")
    editor.type("q")
    state = editor.wait_state(lambda s: s["lineLengths"] == [1])
    assert state["title"].startswith("• ")

    editor.key("BackSpace")
    text = ("Meeting notes, 12 May\n\nThe quarterly numbers go out on Friday. Ask Dana for the final "
            "figures before Thursday noon, and keep the old spreadsheet until the audit is done.\n")
    editor.type(text)
    screenshot(ARTIFACTS / "editor-with-text.png")
    assert editor.copied_text() == text.replace("\n", "\r\n")


def test_the_101st_change_drops_the_oldest_undo_step(editor):
    letters = "".join(chr(ord("a") + i % 26) for i in range(101))
    editor.type(letters)
    assert editor.copied_text() == letters
    editor.key("ctrl+z", repeat=101)
    # 100 steps back lead to the text after the first change; the empty text is gone.
    editor.wait_state(lambda s: s["lineLengths"] == [1], timeout=30)
    editor.key("ctrl+z", repeat=2)
    editor.type("!")
    editor.wait_state(lambda s: s["lineLengths"] == [2])
    assert editor.copied_text() == "a!"


def test_paste_turns_every_line_end_into_cr_lf(editor):
    editor.clipboard(r"one\ntwo\rthree\r\nfour\n")
    editor.key("ctrl+v")
    # Every line end became a line break of the editor.
    editor.wait_state(lambda s: s["lineLengths"] == [3, 3, 5, 4, 0])
    assert editor.copied_text() == "one\r\ntwo\r\nthree\r\nfour\r\n"
    # One paste is one undo step.
    editor.key("ctrl+z")
    editor.wait_state(lambda s: s["lineLengths"] == [0])


def test_context_menu_opens_at_the_pointer_and_at_the_caret(editor):
    editor.type("hello world")
    editor.wait_state(lambda s: s["lineLengths"] == [11])

    # Right click: the menu opens at the pointer; "Select all" by its mnemonic.
    sx, sy = editor.editor_point(300, 200)
    xdotool("mousemove", sx, sy, "click", 3)
    state = editor.wait_state(lambda s: s["menu"] is not None)
    assert abs(state["menu"][0] - sx) <= 2 and abs(state["menu"][1] - sy) <= 2
    screenshot(ARTIFACTS / "editor-context-menu.png")
    editor.key("a")
    state = editor.wait_state(lambda s: s["menu"] is None and s["sel"] == [0, 11])

    # Shift+F10: the menu opens at the caret; "Paste" by its mnemonic.
    editor.key("End")
    editor.clipboard(r"!\n")
    caret = editor.wait_state(lambda s: s["sel"] == [11, 11])["caretScreen"]
    editor.key("shift+F10")
    state = editor.wait_state(lambda s: s["menu"] is not None)
    assert abs(state["menu"][0] - caret[0]) <= 4 and 0 <= state["menu"][1] - caret[1] <= 40
    editor.key("p")
    editor.wait_state(lambda s: s["lineLengths"] == [12, 0])
    editor.key("shift+F10")
    editor.wait_state(lambda s: s["menu"] is not None)
    editor.key("Escape")
    editor.wait_state(lambda s: s["menu"] is None)
    assert editor.copied_text() == "hello world!\r\n"


def test_text_stands_in_a_centred_column_of_84_characters(editor):
    editor.clipboard("x" * 300)
    editor.key("ctrl+v")
    state = editor.wait_state(lambda s: sum(s["lineLengths"]) == 300)
    assert state["lineLengths"][0] < 84, "the default window is narrower than the column"

    xdotool("windowsize", editor.window, 1400, 800)
    state = editor.wait_state(lambda s: s["window"][2] - s["window"][0] == 1400)
    state = editor.wait_state(lambda s: s["lineLengths"][0] >= 80)
    assert 82 <= state["lineLengths"][0] <= 84
    fl, _, fr, _ = state["format"]
    client_width = state["client"][2]
    assert abs(fl - (client_width - fr)) <= 1, "the column is not centred"
    screenshot(ARTIFACTS / "editor-wide.png")


def test_alt_f4_and_file_exit_close_the_editor(doc_folder):
    for keys in (["alt+F4"], ["alt+f", "x"]):
        ed = Editor(doc_folder)
        try:
            ed.click()
            ed.type("unsaved")
            ed.wait_state(lambda s: s["lineLengths"] == [7])
            ed.key(*keys)
            # Unsaved text: the save-changes prompt, answered "Don't save".
            time.sleep(1.5)
            assert ed.proc.popen.poll() is None, "closed without asking about the unsaved text"
            xdotool("key", "alt+n")
            assert exit_code(ed.proc.wait(timeout=20)) == 1
            assert not wait_until(lambda: ed.state().get("main"), timeout=1)
        finally:
            ed.close()
