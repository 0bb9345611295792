"""The message box: shown by the msgtool test program under Wine and read back from the real
dialog window (texts, visibility, sizes in dialog units, placement), closed with real keys
and clicks."""
import json
import re
import subprocess
from pathlib import Path

import pytest

from conftest import ARTIFACTS, EXE, TOOLS, exit_code, screenshot, start_wine, wait_until, win_path, xdotool

SOURCE = Path(__file__).resolve().parents[2]
ICON, HEADING, BODY, LONG_BODY = "1160", "1161", "1162", "1163"
YES, NO, OK, CANCEL = 6, 7, 1, 2


class MessageBox:
    """One msgtool run: the dialog as it reported itself, and ways to close it."""

    def __init__(self, folder, text, *args):
        text_file = folder / "message.txt"
        text_file.write_bytes(text.encode("utf-8"))
        self.proc = start_wine(TOOLS / "msgtool.exe", *args, win_path(text_file))
        if not wait_until(lambda: "ready " in self.proc.stdout or self.proc.popen.poll() is not None, 30):
            self.proc.kill()
            raise TimeoutError("the message box did not appear")
        lines = self.proc.stdout.splitlines()
        ready = next((l for l in lines if l.startswith("ready ")), None)
        assert ready, f"msgtool: {self.proc.stdout} {self.proc.stderr}"
        self.owner = next((json.loads(l[6:]) for l in lines if l.startswith("owner ")), None)
        self.info = json.loads(ready[6:])

    def control(self, cid):
        return self.info["controls"][cid]

    def shown(self, cid):
        c = self.control(cid)
        return c is not None and c["visible"]

    def focus(self):
        """Clicks into the dialog's client area (top-left margin), as a person does to focus it."""
        x, y = self.info["clientOrigin"]
        xdotool("mousemove", x + 4, y + 4, "click", 1)

    def press(self, *keys):
        self.focus()
        xdotool("key", *keys)
        return self.result()

    def click_button(self, button_id):
        left, top, right, bottom = self.control(str(button_id))["px"]
        x, y = self.info["clientOrigin"]
        xdotool("mousemove", x + (left + right) // 2, y + (top + bottom) // 2, "click", 1)
        return self.result()

    def result(self):
        try:
            code = exit_code(self.proc.wait(timeout=20))
        finally:
            self.proc.kill()
        match = re.search(r"result (-?\d+)", self.proc.stdout)
        assert match and int(match.group(1)) == code, self.proc.stdout
        return code


@pytest.fixture
def show(tmp_path):
    boxes = []

    def _show(text, *args):
        box = MessageBox(tmp_path, text, *args)
        boxes.append(box)
        return box

    yield _show
    for box in boxes:
        box.proc.kill()


def lines(n):
    return "\n".join(f"Line {i}." for i in range(1, n + 1))


# Layout as the text decides it: (text, heading shown, body control, client width in dialog units).
LAYOUT_CASES = {
    "heading and body": ("Couldn’t save\n\nThe file is read-only.", "Couldn’t save", BODY, 268),
    "no blank line, no heading": ("Just one paragraph.", None, BODY, 268),
    "only the first blank line splits": ("Title\n\nFirst.\n\nSecond.", "Title", BODY, 268),
    "12 lines stay static": (lines(12), None, BODY, 268),
    "13 lines scroll": (lines(13), None, LONG_BODY, 268),
    "200 characters": ("x" * 200, None, BODY, 268),
    "201 characters": ("x" * 201, None, BODY, 320),
}


@pytest.mark.parametrize("case", LAYOUT_CASES, ids=list(LAYOUT_CASES))
def test_layout_follows_the_text(show, case):
    text, heading, body, width = LAYOUT_CASES[case]
    box = show(text, "--kind", "2")
    info = box.info
    assert info["caption"] == "Hollowbrick Quillcrest"
    assert info["client"][0] == width
    assert box.control(ICON)["text"] == "Information"

    other = LONG_BODY if body == BODY else BODY
    assert box.shown(body) and box.control(body)["enabled"]
    assert not box.shown(other) and not box.control(other)["enabled"]
    expected_body = text.split("\n\n", 1)[1] if heading else text
    if body == LONG_BODY:
        expected_body = expected_body.replace("\n", "\r\n")
    assert box.control(body)["text"] == expected_body

    icon = box.control(ICON)["px"]
    body_rect = box.control(body)["px"]
    if heading:
        assert box.shown(HEADING) and box.control(HEADING)["text"] == heading
        head = box.control(HEADING)["px"]
        # Icon and heading share a row, centred on each other; the body starts below both.
        assert abs((icon[1] + icon[3]) - (head[1] + head[3])) <= 2
        assert body_rect[1] > max(icon[3], head[3])
        assert box.control(HEADING)["fontWeight"] >= 600
        assert abs(box.control(HEADING)["fontHeight"]) > abs(box.control(body)["fontHeight"])
    else:
        assert not box.shown(HEADING) and not box.control(HEADING)["enabled"]
        assert icon[1] == body_rect[1], "the icon sits beside the first body line"
    if body == LONG_BODY:
        assert box.control(LONG_BODY)["dlu"][3] in (119, 120, 121)
    # Everything inside the client area, buttons below the body.
    ok = box.control(str(OK))["px"]
    assert ok[1] > body_rect[3] and ok[3] <= info["clientPx"][1]
    assert box.press("Escape") == OK


def test_long_body_with_heading_scrolls_and_reads_well(show):
    text = "Text exported\n\n" + "\n".join(
        f"{i}. The text is saved unencrypted; anyone who can open the file can read it." for i in range(1, 25))
    box = show(text, "--kind", "1")
    assert box.shown(HEADING) and box.shown(LONG_BODY)
    assert box.control(LONG_BODY)["text"].count("\r\n") == 23
    assert box.control(ICON)["text"] == "Warning"
    screenshot(ARTIFACTS / "msgbox-heading-long-body.png")
    assert box.press("Return") == OK


# (how the box is asked for, what closes it, the result)
CLOSE_CASES = {
    "Escape in Yes/No gives No": (["--flags", "0x4"], ["Escape"], NO),
    "Escape in OK gives OK": (["--flags", "0x0"], ["Escape"], OK),
    "Escape with Cancel gives Cancel": (["--flags", "0x3"], ["Escape"], CANCEL),
    "Alt+F4 with Cancel gives Cancel": (["--flags", "0x3"], ["alt+F4"], CANCEL),
    "Alt+F4 in Yes/No gives No": (["--flags", "0x4"], ["alt+F4"], NO),
    "Enter takes the default": (["--flags", "0x124"], ["Return"], NO),
}


@pytest.mark.parametrize("case", CLOSE_CASES, ids=list(CLOSE_CASES))
def test_keys_close_with_the_expected_result(show, case):
    args, keys, expected = CLOSE_CASES[case]
    assert show("Save changes?\n\nYour changes will be lost.", *args).press(*keys) == expected


# MessageBox-style flags: (flags, kind name, buttons present, default button)
FLAG_CASES = {
    "0x24 question yes/no": ("0x24", "Question", [YES, NO], YES),
    "0x124 second button default": ("0x124", "Question", [YES, NO], NO),
    "0x33 warning yes/no/cancel": ("0x33", "Warning", [YES, NO, CANCEL], YES),
    "0x10 error ok": ("0x10", "Error", [OK], OK),
    "0x140 one button ignores second default": ("0x140", "Information", [OK], OK),
}


@pytest.mark.parametrize("case", FLAG_CASES, ids=list(FLAG_CASES))
def test_flags_choose_icon_buttons_and_default(show, case):
    flags, kind, buttons, default = FLAG_CASES[case]
    box = show("Question?\n\nAnswer it.", "--flags", flags)
    assert box.control(ICON)["text"] == kind
    present = [b for b in (YES, NO, OK, CANCEL) if box.control(str(b)) is not None]
    assert present == sorted(buttons, key=[YES, NO, OK, CANCEL].index)
    assert all(box.shown(str(b)) for b in buttons)
    assert box.info["default"] == default and box.info["focus"] == default
    box.press("Escape")


def test_buttons_follow_the_list_order_and_a_click_answers(show):
    box = show("Save changes to “notes”?\n\nIf you don’t save, your changes will be lost.",
               "--kind", "3", "--buttons", "2:tlacitko.storno,6:tlacitko.ulozit,7:tlacitko.neukladat",
               "--default", "6")
    labels = {b: box.control(str(b))["text"] for b in (CANCEL, YES, NO)}
    assert labels == {CANCEL: "Cancel", YES: "&Save", NO: "Do&n’t save"}
    assert box.control(str(OK)) is None
    # Left to right and in the tab order right after the body, as listed.
    lefts = [box.control(str(b))["px"][0] for b in (CANCEL, YES, NO)]
    assert lefts == sorted(lefts)
    order = box.info["zorder"]
    assert order.index(int(BODY)) + 1 == order.index(CANCEL)
    assert order.index(CANCEL) < order.index(YES) < order.index(NO)
    assert box.info["default"] == YES and box.info["focus"] == YES
    assert box.click_button(NO) == NO


def test_a_missing_label_key_shows_the_key(show):
    box = show("Body only.", "--kind", "0", "--buttons", "6:tlacitko.neexistuje,7:tlacitko.ne")
    assert box.control(str(YES))["text"] == "tlacitko.neexistuje"
    assert box.control(str(NO))["text"] == "&No"
    assert box.info["default"] == YES
    assert box.press("Escape") == NO


def test_without_owner_it_is_centred_on_the_work_area_with_the_program_icon(show):
    box = show("Centred.", "--kind", "2")
    left, top, right, bottom = box.info["window"]
    wl, wt, wr, wb = box.info["work"]
    assert abs((left + right) - (wl + wr)) <= 2 and abs((top + bottom) - (wt + wb)) <= 2
    assert box.info["hasIcon"]
    box.press("Escape")


def test_with_owner_it_is_centred_over_the_owner(show):
    box = show("Over the owner.", "--kind", "2", "--owner", "200,150,700,500")
    left, top, right, bottom = box.info["window"]
    ol, ot, orr, ob = box.owner
    assert abs((left + right) - (ol + orr)) <= 2 and abs((top + bottom) - (ot + ob)) <= 2
    assert not box.info["hasIcon"], "an owned box takes no icon of its own"
    box.press("Escape")


def test_an_owner_in_the_corner_keeps_the_box_on_the_screen(show):
    box = show("Kept inside.", "--kind", "2", "--owner", "0,0,100,80")
    left, top, right, bottom = box.info["window"]
    assert (left, top) == (box.info["work"][0], box.info["work"][1])
    box.press("Escape")


def test_the_windows_message_box_is_never_used():
    pattern = re.compile(r"\bMessageBox(W|A|Ex|ExW|ExA|Indirect|IndirectW|IndirectA)?\s*\(")
    offenders = [str(p.relative_to(SOURCE)) for p in (SOURCE / "src").rglob("*")
                 if p.suffix in {".cpp", ".h", ".c"} and pattern.search(p.read_text(errors="replace"))]
    assert offenders == []
    imports = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(EXE)], capture_output=True, text=True,
                             check=True).stdout
    assert "MessageBox" not in imports
