"""The menus of the dark theme on the real editor under Wine: the program draws every item
itself (dark background, light text), a mnemonic typed into an open popup still runs its item,
and a theme switch builds the menus again, closing a menu that is open at that moment.
Screenshots of each step go to e2e-artifacts/dark_menus/."""
import subprocess

import pytest

from conftest import ARTIFACTS, screenshot, wait_until
from editor_session import Editor, tool

SHOTS = ARTIFACTS / "dark_menus"


def switch_theme(mode):
    assert tool("winmsg", "theme", mode)["switched"]


@pytest.fixture
def dark_editor(doc_folder):
    switch_theme("dark")
    editor = None
    try:
        editor = Editor(doc_folder)
        yield editor
    finally:
        if editor is not None:
            editor.close()
        switch_theme("light")


def region(shot, rect):
    """Mean grey level (0-1) of a screen rectangle and the share of its pixels lighter than 60 %."""
    left, top, right, bottom = rect
    crop = ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", "-colorspace", "Gray"]
    mean = subprocess.run(["convert", str(shot), *crop, "-format", "%[fx:mean]", "info:"],
                          capture_output=True, text=True, check=True).stdout
    light = subprocess.run(["convert", str(shot), *crop, "-threshold", "60%", "-format", "%[fx:mean]", "info:"],
                           capture_output=True, text=True, check=True).stdout
    return float(mean), float(light)


def bar_rect(editor):
    """The menu bar: the strip right above the editor, which starts at the top of the client area."""
    left, top, right, _ = editor.info()["editor"]
    return left, top - 17, right, top - 2


def open_popup(editor, keys):
    editor.keys(keys)
    found = wait_until(lambda: (p := tool("winmsg", "popup")) and p["found"] and p, timeout=5)
    assert found, f"no popup after {keys}"
    return found["rect"]


def popup_closed():
    return wait_until(lambda: not tool("winmsg", "popup")["found"], timeout=5)


def look(editor, name, popup=None):
    shot = screenshot(SHOTS / f"{name}.png")
    bar = region(shot, bar_rect(editor))
    menu = region(shot, popup) if popup else None
    return bar, menu


def is_dark(measured):
    mean, light = measured
    # A dark surface with light text on it: the text is a small share of the pixels.
    return mean < 0.3 and 0.005 < light < 0.4


def is_light(measured):
    return measured[0] > 0.75


def test_dark_menus_are_drawn_dark_run_mnemonics_and_follow_a_theme_switch(dark_editor):
    editor = dark_editor
    editor.type("alpha beta")
    editor.wait_counts(1, 10)

    # The bar and the Edit popup: dark with light text.
    popup = open_popup(editor, "alt+e")
    bar, menu = look(editor, "dark-edit", popup)
    assert is_dark(bar), bar
    assert is_dark(menu), menu
    # "Select &all": the mnemonic typed into the open owner-drawn popup runs the item.
    editor.keys("a")
    assert popup_closed()
    assert wait_until(lambda: editor.selection() == (0, 10), timeout=5), editor.selection()

    # The editor's context menu is drawn the same way.
    editor.keys("shift+F10")
    popup = wait_until(lambda: (p := tool("winmsg", "popup")) and p["found"] and p["rect"], timeout=5)
    assert popup
    _, menu = look(editor, "dark-context", popup)
    assert is_dark(menu), menu
    editor.keys("Escape")
    assert popup_closed()

    # Switching to the light theme while a menu is open closes it; the bar is built again with
    # ordinary items, and the popup opens light.
    open_popup(editor, "alt+e")
    switch_theme("light")
    assert popup_closed()
    assert wait_until(lambda: is_light(look(editor, "light-bar")[0]), timeout=5), look(editor, "light-bar")
    popup = open_popup(editor, "alt+e")
    bar, menu = look(editor, "light-edit", popup)
    assert is_light(bar) and is_light(menu), (bar, menu)
    editor.keys("Escape", "Escape")
    assert popup_closed()

    # And back to dark without a menu open: the bar follows at once.
    switch_theme("dark")
    assert wait_until(lambda: is_dark(look(editor, "dark-again")[0]), timeout=5), look(editor, "dark-again")
    popup = open_popup(editor, "alt+v")
    _, menu = look(editor, "dark-view", popup)
    assert is_dark(menu), menu
    editor.keys("Escape", "Escape")
    assert popup_closed()
