"""The input filter of the real editor: text leaves the process only through the person's own
keyboard and mouse. xdotool stands for the person (hardware input under Wine); the helpers
inject input with SendInput and send or post window messages, as other programs would."""
import contextlib
import json
import os
import subprocess
import time

import pytest

from conftest import TOOLS, start_wine, wait_until, win_path, xdotool
import memscan
from editor_session import (CAPTURE, COPY, CUT, LOCK_NOW, MESSAGE, PASTE, REFUSED, SAVE, SELECT_ALL, Editor,
                            clipboard, copy_elsewhere, tool)

TEXT = "alpha beta gamma"


@pytest.fixture
def editor(doc_folder):
    e = Editor(doc_folder)
    e.type(TEXT)
    e.wait_counts(1, len(TEXT))
    yield e
    e.kill()


def refused(editor):
    return editor.field_text(MESSAGE) == REFUSED


def barrier(editor, length):
    """The person's key after an attack: Windows hands it to the editor only after everything
    posted or injected before it, and it types over any selection the attack made. The text
    growing to `length` + 1 proves that the attack was handled and left no selection."""
    editor.type("q")
    editor.wait_counts(1, length + 1)
    return length + 1


def shrink_barrier(editor, length):
    """The same proof while the person's own selection of all the text stands (something to copy
    or cut): Shift+Left takes one character off it, which only the whole, uncut text allows."""
    editor.keys("shift+Left")
    assert wait_until(lambda: editor.selection() == (0, length - 1), timeout=10), editor.selection()


def inject(*args):
    result = tool("inject", *args)
    assert result and result["sent"] == result["expected"], result


class TestKeysAndClicks:
    def test_physical_shift_right_selects(self, editor):
        editor.keys("Home", "shift+Right", "shift+Right")
        assert editor.selection() == (0, 2)
        assert not refused(editor)

    def test_injected_shift_right_selects_nothing_and_says_why(self, editor):
        editor.keys("Home")
        inject("keys", "shift+Right", "shift+Right")
        time.sleep(0.3)
        start, end = editor.selection()
        assert start == end, "an injected key made a selection"
        assert refused(editor)

    def test_injected_plain_keys_still_move_the_caret(self, editor):
        editor.keys("End")
        inject("keys", "Left", "Left")
        time.sleep(0.3)
        assert editor.selection() == (len(TEXT) - 2, len(TEXT) - 2)

    def test_clicks_move_the_caret_only_by_hand(self, editor):
        left, top, right, bottom = editor.info()["editor"]
        editor.keys("End")
        # The first character of the text, near the top left of the formatting rectangle.
        x, y = left + 40, top + 28
        inject("click", x, y)
        time.sleep(0.4)
        assert editor.selection() == (len(TEXT), len(TEXT)), "an injected click moved the caret"
        assert refused(editor)
        xdotool("mousemove", x, y, "click", 1)
        assert wait_until(lambda: editor.selection()[0] < 3, timeout=3)

    def test_injected_drag_selects_nothing(self, editor):
        left, top, right, bottom = editor.info()["editor"]
        editor.keys("End")
        inject("drag", left + 40, top + 28, left + 200, top + 28)
        barrier(editor, len(TEXT))
        start, end = editor.selection()
        assert start == end

    def test_injected_moves_during_a_physical_press_select_nothing(self, editor):
        left, top, right, bottom = editor.info()["editor"]
        xdotool("mousemove", left + 36, top + 28, "mousedown", 1)
        try:
            inject("move", left + 200, top + 28)
        finally:
            xdotool("mouseup", 1)
        barrier(editor, len(TEXT))
        start, end = editor.selection()
        assert start == end, "moves another program made extended the selection"

    def test_physical_drag_selects(self, editor):
        left, top, right, bottom = editor.info()["editor"]
        xdotool("mousemove", left + 36, top + 28, "mousedown", 1)
        for step in range(1, 6):
            xdotool("mousemove", left + 36 + step * 30, top + 28)
            time.sleep(0.05)
        xdotool("mouseup", 1)
        start, end = editor.selection()
        assert end - start >= 5


@contextlib.contextmanager
def held(modifier):
    """Another program presses a modifier with SendInput and keeps it down while the person acts;
    it lets go at the end, also when the case fails, so that later cases start clean."""
    inject("down", modifier)
    try:
        time.sleep(0.2)
        yield
    finally:
        tool("inject", "up", modifier)
        time.sleep(0.2)


def click_at(editor, x):
    left, top, right, bottom = editor.info()["editor"]
    xdotool("mousemove", left + x, top + 28, "click", 1)
    time.sleep(0.2)


# The person's own keys and clicks while another program holds a modifier down: each is judged
# as if the modifier were up, so it types or moves the caret and never selects or copies; the
# notice says that something else is pressing keys.
# (case, modifier held by another program, what the person does, characters typed, selection)
HELD_MODIFIER_CASES = [
    ("Ctrl + A, C types them", "ctrl", lambda e: e.keys("a", "c"), 2, "caret"),
    ("Ctrl + V types v, pastes nothing", "ctrl", lambda e: e.keys("v"), 1, "caret"),
    ("right Ctrl + A, C", "rctrl", lambda e: e.keys("a", "c"), 2, "caret"),
    ("Shift + Right x5 moves the caret", "shift", lambda e: (e.keys("Home"), e.keys(*["Right"] * 5)), 0, (5, 5)),
    ("Shift + a click after a click moves the caret", "shift",
     lambda e: (click_at(e, 40), click_at(e, 200)), 0, "caret"),
    ("Alt + E, C types them, opens no menu", "alt", lambda e: e.keys("e", "c"), 2, "caret"),
]


class TestHeldModifiers:
    @pytest.mark.parametrize("case, modifier, act, typed, selection", HELD_MODIFIER_CASES,
                             ids=[c[0] for c in HELD_MODIFIER_CASES])
    def test_keys_and_clicks_ignore_a_modifier_another_program_holds(self, editor, case, modifier, act, typed,
                                                                       selection):
        copy_elsewhere("before")
        editor.keys("End")
        with held(modifier):
            act(editor)
            assert refused(editor), case
        if modifier == "alt":
            editor.keys("Escape")  # the released Alt may have put the menu bar into keyboard mode
        editor.wait_counts(1, len(TEXT) + typed)
        start, end = editor.selection()
        assert start == end, f"{case}: selected {start}..{end}"
        if selection != "caret":
            assert (start, end) == selection, case
        assert clipboard()["text"] == "before", case
        assert not tool("winmsg", "popup")["found"], f"{case}: a menu is open"

    def test_the_persons_own_ctrl_still_selects_and_copies(self, editor):
        copy_elsewhere("before")
        editor.keys("ctrl+a", "ctrl+c")
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3)
        assert editor.selection() == (0, len(TEXT))
        assert not refused(editor)

    def test_typing_is_normal_once_the_injected_modifier_is_released(self, editor):
        with held("ctrl"):
            pass
        editor.keys("End", "a", "c", "shift+Left")
        editor.wait_counts(1, len(TEXT) + 2)
        assert editor.selection() == (len(TEXT) + 1, len(TEXT) + 2)
        assert not refused(editor)


class TestCopying:
    def test_ctrl_c_copies_by_hand_but_not_through_send_input(self, editor):
        copy_elsewhere("before")
        editor.keys("ctrl+a")
        inject("keys", "ctrl+c")
        time.sleep(0.4)
        assert clipboard()["text"] == "before"
        assert refused(editor)
        editor.keys("ctrl+c")
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3)

    def test_injected_select_all_does_nothing(self, editor):
        editor.keys("End")
        inject("keys", "ctrl+a")
        assert wait_until(lambda: refused(editor), timeout=10)
        barrier(editor, len(TEXT))
        start, end = editor.selection()
        assert start == end


# (what another program does, its arguments, what it must get back)
READS = [
    ("gettext", [], {"result": 0, "text": ""}),
    ("getlength", [], {"result": 0}),
    ("getline", [0], {"result": 0, "text": ""}),
    ("gethandle", [], {"result": 0}),
]


class TestOtherPrograms:
    def test_reads_get_nothing(self, editor):
        for verb, args, answer in READS:
            got = tool("winmsg", verb, *args)
            assert got["sent"], (verb, got)
            for key, value in answer.items():
                assert got[key] == value, (verb, got)

    def test_own_reads_still_work_while_others_get_nothing(self, editor):
        assert tool("winmsg", "gettext")["text"] == ""
        editor.keys("ctrl+a", "ctrl+c")
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3)

    def test_selection_and_clipboard_messages_do_nothing(self, editor):
        copy_elsewhere("before")
        length = len(TEXT)
        for verb, args in (("setsel", [0, -1]), ("copy", []), ("cut", [])):
            for post in ([], ["--post"]):
                editor.keys("End")
                if verb != "setsel":
                    editor.keys("ctrl+a")  # something to copy or cut
                before = editor.selection()
                tool("winmsg", verb, *args, *post)
                if verb == "setsel":
                    assert editor.selection() == before, (verb, post)
                    length = barrier(editor, length)
                else:
                    shrink_barrier(editor, length)
                assert clipboard()["text"] == "before", (verb, post)

    def test_commands_that_reveal_text_only_show_the_notice(self, editor):
        copy_elsewhere("before")
        length = len(TEXT)
        for post in ([], ["--post"]):
            editor.keys("End")
            for command in (COPY, CUT, SELECT_ALL):
                tool("winmsg", "command", command, *post)
            # Select all would make the barrier's key replace the text.
            length = barrier(editor, length)
            assert refused(editor), post
            assert clipboard()["text"] == "before"
            assert editor.selection() == (length, length)

    def test_commands_in_accelerator_form_only_show_the_notice(self, editor):
        """WM_COMMAND with HIWORD 1 looks like an accelerator; from another program it is none."""
        copy_elsewhere("before")
        length = len(TEXT)
        for post in ([], ["--post"]):
            editor.keys("ctrl+a")  # the person's own selection: something to copy
            tool("winmsg", "accel", COPY, *post)
            shrink_barrier(editor, length)
            assert refused(editor), post
            assert clipboard()["text"] == "before", post
            editor.keys("End")
            tool("winmsg", "accel", SELECT_ALL, *post)
            length = barrier(editor, length)
            assert editor.selection() == (length, length), post

    def test_commands_posted_during_a_nested_loop_do_nothing(self, editor):
        """The context menu runs its own loop, which dispatches what other programs post."""
        copy_elsewhere("before")
        editor.keys("ctrl+a", "shift+F10")
        try:
            assert wait_until(lambda: tool("winmsg", "popup")["found"], timeout=5)
            for form in ("accel", "command"):
                tool("winmsg", form, COPY, "--post")
        finally:
            editor.keys("Escape")
        shrink_barrier(editor, len(TEXT))
        assert clipboard()["text"] == "before"
        editor.keys("End", "shift+F10")
        try:
            assert wait_until(lambda: tool("winmsg", "popup")["found"], timeout=5)
            for form in ("accel", "command"):
                tool("winmsg", form, SELECT_ALL, "--post")
        finally:
            editor.keys("Escape")
        length = barrier(editor, len(TEXT))
        assert editor.selection() == (length, length)

    def test_capture_field_clicks_from_another_program_do_not_toggle_it(self, editor):
        assert editor.field_text(CAPTURE) == "Can’t hide from screen capture"
        length = len(TEXT)
        editor.keys("End")
        for how in ("click", "notify"):
            for post in ([], ["--post"]):
                tool("winmsg", "capture", how, *post)
                length = barrier(editor, length)
                assert editor.field_text(CAPTURE) == "Can’t hide from screen capture", (how, post)

    def test_commands_that_reveal_nothing_still_run(self, tmp_path):
        """Paste, and on a document with a password Save and Lock now, decide nothing and run
        for anyone: Save saves under the document's own password, Lock now locks."""
        from test_doc_commands import NAME, CommandsEditor, decrypt, make_locked
        path = make_locked(tmp_path, f"{NAME}.exe", TEXT, "kept password 12")
        editor = CommandsEditor(tmp_path, password="kept password 12")
        try:
            copy_elsewhere("!")
            editor.keys("ctrl+End")
            tool("winmsg", "command", PASTE)
            editor.wait_counts(1, len(TEXT) + 1)
            tool("winmsg", "command", SAVE)
            assert editor.wait_field(MESSAGE, lambda t: t == "Saved", timeout=60)
            assert decrypt(path, "kept password 12", tmp_path) == (0, (TEXT + "!").encode())
            tool("winmsg", "command", LOCK_NOW)
            # Locking ends the process; the document starts again at its unlock dialog.
            editor.process.wait(timeout=30)
            assert wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "Unlock – Hollowbrick"],
                                                     capture_output=True).stdout.strip(), timeout=40)
        finally:
            editor.kill()
            for pid in memscan.wine_processes(f"{NAME}.exe"):  # the restarted document
                with contextlib.suppress(OSError):
                    os.kill(pid, 9)

    def test_a_flood_of_messages_gets_nothing_and_typing_keeps_up(self, editor):
        flood = start_wine(TOOLS / "winmsg.exe", "flood", 3000)
        try:
            typed = " and more text typed while another program floods the editor"
            started = time.monotonic()
            editor.type(typed)
            editor.wait_counts(1, len(TEXT) + len(typed), timeout=20)
            took = time.monotonic() - started
        finally:
            flood.wait(timeout=120)
        report = [l for l in flood.stdout.splitlines() if l.startswith("{")]
        assert report, flood.stdout + flood.stderr
        result = json.loads(report[-1])
        assert result["leaks"] == 0, result
        assert result["answered"] == result["rounds"], result
        assert took < 10, f"typing took {took:.1f} s under the flood"


class TestMenus:
    """The context menu, opened with the right mouse button."""

    def open_context_menu(self, editor, doc_folder):
        offset = tool("winmsg", "menuoffset", win_path(doc_folder / "doc.exe"), 101, COPY)
        assert offset["found"], offset
        editor.click_text(button=3)
        assert wait_until(lambda: tool("winmsg", "popup")["found"], timeout=5)
        left, top = tool("winmsg", "popup")["rect"][:2]
        x0, y0, x1, y1 = offset["offset"]
        return left + x0 + 20, top + (y0 + y1) // 2

    def test_menu_picked_with_the_mouse_copies(self, editor, doc_folder):
        copy_elsewhere("before")
        editor.keys("ctrl+a")
        x, y = self.open_context_menu(editor, doc_folder)
        xdotool("mousemove", x, y, "click", 1)
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3)
        assert not refused(editor)

    def test_menu_picked_with_the_keyboard_copies(self, editor, doc_folder):
        copy_elsewhere("before")
        editor.keys("ctrl+a")
        x, y = self.open_context_menu(editor, doc_folder)
        xdotool("mousemove", x, y)
        time.sleep(0.3)
        editor.keys("Return")
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3)
        assert not refused(editor)

    def test_menu_opened_and_picked_by_its_mnemonic_copies(self, editor):
        copy_elsewhere("before")
        editor.keys("ctrl+a", "shift+F10")
        assert wait_until(lambda: tool("winmsg", "popup")["found"], timeout=5)
        editor.keys("c")
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3)
        assert not refused(editor)

    def test_menu_picked_by_injected_enter_does_not_copy(self, editor, doc_folder):
        copy_elsewhere("before")
        editor.keys("ctrl+a")
        x, y = self.open_context_menu(editor, doc_folder)
        # The person points at Copy; another program presses Enter.
        xdotool("mousemove", x, y)
        time.sleep(0.3)
        inject("keys", "Return")
        time.sleep(0.5)
        assert not tool("winmsg", "popup")["found"], "the menu is still open"
        assert clipboard()["text"] == "before"
        assert refused(editor)

    def test_menu_picked_by_injected_click_does_not_copy(self, editor, doc_folder):
        copy_elsewhere("before")
        editor.keys("ctrl+a")
        x, y = self.open_context_menu(editor, doc_folder)
        inject("click", x, y)
        time.sleep(0.5)
        assert clipboard()["text"] == "before"
        assert refused(editor)


def open_with(keys, injected):
    if injected:
        inject("keys", *keys)
        time.sleep(0.3)
    else:
        xdotool("key", "--delay", 60, *keys)
    assert wait_until(lambda: tool("winmsg", "popup")["found"], timeout=5), keys


# (case, keys that open the menu, opened by another program, the person's keys that pick Copy)
MENU_BAR_CASES = [
    ("menu bar by hand", ["alt+e"], False, ["c"]),
    ("system menu by hand, on to Edit", ["alt+space"], False, ["Right", "Right", "c"]),
    ("menu bar opened by another program", ["alt+e"], True, ["c"]),
    ("system menu opened by another program", ["alt+space"], True, ["Right", "Right", "c"]),
]


@pytest.mark.parametrize("case, opening, injected, picking", MENU_BAR_CASES, ids=[c[0] for c in MENU_BAR_CASES])
def test_menu_bar_and_system_menu_copy_only_when_the_person_drove_them(editor, case, opening, injected, picking):
    copy_elsewhere("before")
    editor.keys("ctrl+a")
    try:
        open_with(opening, injected)
        xdotool("key", "--delay", 60, *picking)
        time.sleep(0.5)
    finally:
        if tool("winmsg", "popup")["found"]:
            editor.keys("Escape", "Escape", "Escape")
    if injected:
        assert clipboard()["text"] == "before", case
        assert refused(editor), case
    else:
        assert wait_until(lambda: clipboard()["text"] == TEXT, timeout=3), case
        assert not refused(editor), case


def test_painting_and_accessibility_give_other_programs_no_text(editor):
    """Under Wine WM_PRINT and WM_PRINTCLIENT from another process fail to arrive, PrintWindow
    paints nothing and the accessible object cannot be had, so this row cannot fail here: it
    only shows that nothing leaks by these ways under Wine. The refusal itself, with its
    positive control (the program's own painting shows the text), is proven in-process by
    input_filter_test's OthersCannotHaveTheEditorPaintItsText, where the same messages come from
    another thread and do arrive."""
    for verb in ("print", "printclient", "printwindow"):
        got = tool("winmsg", verb)
        assert got["ink"] == 0, (verb, got)
    got = tool("winmsg", "acc")
    assert got["uia"] == 0, got
    assert "alpha" not in json.dumps(got), got


def test_remote_session_refuses_even_the_person(editor):
    """A console session that is not ours counts as remote: nothing is physical any more."""
    key = r"HKLM\SYSTEM\CurrentControlSet\Control\Terminal Server"
    subprocess.run(["wine", "reg", "add", key, "/v", "GlassSessionId", "/t", "REG_DWORD", "/d", "77", "/f"],
                   capture_output=True, check=True)
    try:
        time.sleep(1.2)  # the answer is cached for a second
        copy_elsewhere("before")
        editor.keys("End", "shift+Home")
        editor.keys("ctrl+c")
        assert clipboard()["text"] == "before"
        assert refused(editor)
        start, end = editor.selection()
        assert start == end
        # Clicks are swallowed: the caret stays at the end.
        editor.keys("End")
        editor.click_text(x=40, y=28)
        assert editor.selection() == (len(TEXT), len(TEXT))
    finally:
        subprocess.run(["wine", "reg", "delete", key, "/v", "GlassSessionId", "/f"], capture_output=True)
