"""The View menu's settings, the language switch and the help windows, on the real editor under
Wine. Menu commands that only change the view arrive as WM_COMMAND (winmsg command), exactly as
a menu pick does; where the menus themselves matter they are driven through their mnemonics, so
only a translated menu bar can open them."""
import json
import os
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import BIN, EXE, TOOLS, find_windows, run_wine, start_wine, wait_until, wait_window, win_path, xdotool
from editor_session import SIZE, Editor, tool

QC_SOURCE = Path(os.environ.get("QC_SOURCE", Path(__file__).resolve().parents[2]))
FONT_SEGOE, FONT_CONSOLAS = 40406, 40403  # the two of the list this Wine prefix has
SIZE_9, SIZE_20 = 40421, 40428
LANGUAGE_SYSTEM = 40431
# Language items: 40302 + the catalog's resource id (cs 130, en 131, de 132, ...).
LANGUAGE_CS, LANGUAGE_DE = 40432, 40434
HOW_IT_WORKS, ABOUT = 40501, 40502


@pytest.fixture
def editor(doc_folder):
    e = Editor(doc_folder)
    yield e
    e.close()


def command(command_id):
    assert tool("winmsg", "command", command_id)["sent"]


def geometry():
    """Width of the ten characters of the first line and the height of one line, in pixels."""
    start, end, below = (tool("winmsg", "pos", i) for i in (0, 10, 12))
    return end["x"] - start["x"], below["y"] - start["y"]


def dialog(title, timeout=10.0):
    found = {}
    assert wait_until(lambda: found.update(tool("winmsg", "dialog", title) or {}) or found.get("found"),
                      timeout=timeout, interval=0.2), f"no window {title!r}"
    return {int(k): v for k, v in found["controls"].items()}


def close_window(title):
    window = wait_window(name=title)
    xdotool("windowactivate", "--sync", window, check=False)
    xdotool("key", "Escape")
    assert wait_until(lambda: not find_windows(name=title), timeout=10)


def test_font_and_size_choices_change_the_editor(editor):
    editor.type_lines("iiiiiiiiii", "x")
    default_width, default_height = geometry()
    steps = [  # command, what must hold against the previous geometry
        (FONT_SEGOE, lambda w, h, pw, ph: w < pw * 0.8),        # proportional: narrow "i"
        (FONT_CONSOLAS, lambda w, h, pw, ph: w > pw * 1.25),      # monospaced again
        (SIZE_20, lambda w, h, pw, ph: h > ph * 1.5 and w > pw),
        (SIZE_9, lambda w, h, pw, ph: h < ph * 0.6 and w < pw),
        (SIZE_9, lambda w, h, pw, ph: (w, h) == (pw, ph)),        # the same size again: no change
    ]
    previous = (default_width, default_height)
    for command_id, holds in steps:
        command(command_id)
        now = geometry()
        assert holds(*now, *previous), (command_id, previous, now)
        previous = now
    # The text itself is untouched.
    editor.wait_counts(2, 11)


def test_switching_the_language_retranslates_menus_and_status_bar_at_once(editor):
    editor.type("abc")
    editor.wait_counts(1, 3)
    command(LANGUAGE_CS)
    # The status bar follows at once, without waiting for the next timer tick.
    assert editor.field_text(SIZE) == "Řádky: 1 · Znaky: 3"
    # The menu bar is Czech: Alt+N opens "Nápověda" (Help has no N in English), O its About item.
    editor.click_text()
    editor.keys("alt+n")
    editor.keys("o")
    about = dialog("O aplikaci Hollowbrick Quillcrest")
    assert about[1].get("text") == "Zavřít"
    close_window("O aplikaci Hollowbrick Quillcrest")
    # And back: the system default is English here.
    command(LANGUAGE_SYSTEM)
    assert editor.field_text(SIZE) == "Lines: 1 · Characters: 3"
    editor.click_text()
    editor.keys("alt+h")
    editor.keys("a")
    dialog("About Hollowbrick Quillcrest")
    close_window("About Hollowbrick Quillcrest")


def linked_libraries():
    """Each library the build links, with its version where the dependency script pins one."""
    deps = (QC_SOURCE / "scripts" / "deps.sh").read_text()
    cryptopp = re.search(r"^CRYPTOPP_VERSION=(\d+\.\d+\.\d+)", deps, re.M).group(1)
    return [
        (f"Crypto++ {cryptopp}", "Boost Software License 1.0"),
        ("Argon2", "CC0 1.0"),
        ("libstdc++", "GCC Runtime Library Exception"),
        ("MinGW-w64", "ZPL 2.1"),
        ("winpthreads", "MIT License"),
        ("EFF Large Wordlist", "CC BY 3.0"),
        ("Unicode CLDR", "Unicode License v3"),
    ]


def released_version():
    """The version the tree declares in its one place, VERSION."""
    version = (QC_SOURCE / "VERSION").read_text().strip()
    assert re.fullmatch(r"\d+\.\d+\.\d+", version), version
    return version


def test_about_shows_the_version_and_every_linked_library_with_its_licence(editor):
    command_posted = tool("winmsg", "command", ABOUT, "--post")
    assert command_posted["posted"]
    about = dialog("About Hollowbrick Quillcrest")
    assert about[1102]["text"] == "Hollowbrick Quillcrest"
    assert about[1170]["text"].startswith(f"Version {released_version()} · ")
    lines = about[1171]["text"].split("\r\n")
    assert lines[0] == "Technology"
    for library, licence in linked_libraries():
        assert any(library in line and licence in line for line in lines), (library, licence)
    close_window("About Hollowbrick Quillcrest")


def test_one_version_in_about_the_version_resource_and_the_readers(editor):
    """The About window, the version resource Explorer shows and `quillcrest-read --version`
    (the Windows reader under Wine and, when built, the native one) all say what VERSION says."""
    version = released_version()
    assert tool("winmsg", "command", ABOUT, "--post")["posted"]
    subheading = dialog("About Hollowbrick Quillcrest")[1170]["text"]
    close_window("About Hollowbrick Quillcrest")
    shown = re.match(r"Version (\S+) · ", subheading)
    assert shown, subheading

    info = run_wine(TOOLS / "verinfo.exe", win_path(EXE))
    assert info.returncode == 0, info.stderr
    resource = json.loads(info.stdout)
    assert resource == {"file_version": f"{version}.0", "product_version": f"{version}.0",
                        "FileVersion": version, "ProductVersion": version}, resource

    readers = [run_wine(BIN / "quillcrest-read.exe", "--version")]
    native = BIN.resolve().parents[1] / "native" / "bin" / "quillcrest-read"
    if native.exists():
        readers.append(subprocess.run([str(native), "--version"], capture_output=True, text=True, timeout=60))
    for reader in readers:
        assert (reader.returncode, reader.stdout.strip()) == (0, f"quillcrest-read {version}"), reader.stderr
    assert shown.group(1) == version


def test_how_it_works_puts_the_technology_second_and_hides_the_version(editor):
    assert tool("winmsg", "command", HOW_IT_WORKS, "--post")["posted"]
    title = "How Hollowbrick Quillcrest works"
    guide = dialog(title)
    assert guide[1102]["text"] == title
    assert not guide[1170]["visible"] and not guide[1172]["visible"]
    sections = guide[1171]["text"].split("\r\n\r\n")
    assert [s.split("\r\n")[0] for s in sections[:3]] == ["The locked document", "Technology", "First save"]
    assert "Ctrl+Shift+G – insert a random passphrase" in sections[-1]
    close_window(title)


# ---- A document with a password: settings stored by Save, the Donate menu ----

PASSWORD = "correct horse battery staple"
FAST_KDF = ["--memory", "64", "--passes", "1", "--lanes", "1"]
TITLE = "doc – Hollowbrick Quillcrest"


def doctool(*args):
    return run_wine(TOOLS / "doctool.exe", *args, timeout=120)


def open_locked(tmp_path, source=EXE):
    """The editor of doc.exe (a copy of `source`) holding "hello" under PASSWORD, unlocked as a
    person would."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    (tmp_path / "password").write_bytes(PASSWORD.encode())
    (tmp_path / "in.txt").write_bytes(b"hello")
    assert doctool("encrypt", "--password-file", win_path(tmp_path / "password"), "--in", win_path(tmp_path / "in.txt"),
                   "--out", win_path(tmp_path / "payload"), *FAST_KDF).returncode == 0
    assert doctool("save", "--source", win_path(source), "--target", win_path(tmp_path / "doc.exe"), "--in",
                   win_path(tmp_path / "payload")).returncode == 0
    e = Editor.__new__(Editor)
    e.process = start_wine(tmp_path / "doc.exe")
    unlock = wait_window(name="Unlock – Hollowbrick Quillcrest", timeout=40)
    xdotool("windowactivate", "--sync", unlock, check=False)
    time.sleep(0.3)
    xdotool("type", "--delay", 20, PASSWORD)
    xdotool("key", "Return")
    e.window = wait_window(name=TITLE, timeout=40)
    assert wait_until(lambda: e.info() is not None, timeout=20)
    e.click_text()
    e.folder = tmp_path
    return e


@pytest.fixture
def locked(tmp_path):
    e = open_locked(tmp_path)
    yield e
    e.kill()


def stored_settings(folder):
    r = doctool("decrypt", "--password-file", win_path(folder / "password"), "--in", win_path(folder / "doc.exe"),
                "--out", win_path(folder / "out.txt"))
    assert r.returncode == 0, r.stderr
    return json.loads(next(l for l in r.stdout.splitlines() if l.startswith("{")))["settings"]


def save_and_wait(editor):
    assert wait_until(lambda: editor.info()["title"] == "• " + TITLE, timeout=5), editor.info()["title"]
    editor.keys("ctrl+s")
    assert wait_until(lambda: editor.info()["title"] == TITLE, timeout=30), editor.info()["title"]


def test_view_settings_are_stored_in_the_document_and_system_default_removes_the_language(locked):
    assert stored_settings(locked.folder)["language"] is None
    for command_id in (FONT_SEGOE, SIZE_20, LANGUAGE_DE):
        command(command_id)
    save_and_wait(locked)
    stored = stored_settings(locked.folder)
    assert (stored["fontName"], stored["fontSize"], stored["language"]) == ("Segoe UI", 20, "de")
    command(LANGUAGE_SYSTEM)
    save_and_wait(locked)
    stored = stored_settings(locked.folder)
    assert (stored["fontName"], stored["fontSize"], stored["language"]) == ("Segoe UI", 20, None)


def donate_opens():
    """Alt+D opens a menu only when the Donate popup is on the bar (no other item has D)."""
    xdotool("key", "alt+d")
    # winmsg answers nothing now and then on a busy machine: that is asked again, not a menu.
    opened = wait_until(lambda: (tool("winmsg", "popup") or {}).get("found"), timeout=2)
    xdotool("key", "Escape", "Escape")
    wait_until(lambda: not (tool("winmsg", "popup") or {"found": True}).get("found"), timeout=3)
    return opened


# The test build of the program: its donation pages come from QC_TEST_DONATION_PAGE(_CS).
TEST_BUILD = TOOLS / "QuillcrestLockTest.exe"
DONATION_PAGE = "https://give.quillcrest.test/donate"


def configured_donation_page():
    """The page the program under test was built with (empty by default)."""
    cache = EXE.parent.parent / "CMakeCache.txt"
    found = re.search(r"^QC_DONATION_PAGE:STRING=(.*)$", cache.read_text(), re.M) if cache.exists() else None
    return found.group(1) if found else ""


def shows_donate(editor, width):
    xdotool("windowsize", "--sync", editor.window, width, 500, check=False)
    time.sleep(1.5)  # the check runs on the resize and on the next timer tick
    editor.click_text()
    return donate_opens()


def test_donate_shows_only_with_a_page_a_password_and_room(tmp_path, monkeypatch):
    monkeypatch.setenv("QC_TEST_DONATION_PAGE", DONATION_PAGE)
    with_page = open_locked(tmp_path / "page", TEST_BUILD)
    try:
        for width, shown in [(900, True), (160, False), (900, True)]:
            assert shows_donate(with_page, width) == shown, width
    finally:
        with_page.kill()

    # A document without a password never shows it. A folder of its own: copying over the
    # running document's doc.exe would pull its image from under the process.
    plain_folder = tmp_path / "plain"
    plain_folder.mkdir()
    shutil.copy2(TEST_BUILD, plain_folder / "doc.exe")
    plain = Editor(plain_folder)
    try:
        assert not shows_donate(plain, 900)
    finally:
        plain.close()

    # Without a page (the default build, and the test build without one) there is no Donate.
    monkeypatch.delenv("QC_TEST_DONATION_PAGE")
    sources = [TEST_BUILD] + ([EXE] if not configured_donation_page() else [])
    for n, source in enumerate(sources):
        e = open_locked(tmp_path / f"none{n}", source)
        try:
            assert not shows_donate(e, 900), source
        finally:
            e.kill()
