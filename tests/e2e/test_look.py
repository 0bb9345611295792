"""The look of every window under Wine: looktool shows each window of the program in five
languages, in light, dark and high contrast, at 96 and 144 DPI, reports controls whose text
needs more room than they got (and controls that overlap or leave the client area), and the
test assembles contact sheets per mode and DPI with ImageMagick's montage:

    build/win/e2e-artifacts/look/sheet-{light,dark,hc}-{96,144}.png (and -2, -3 … when there are
    more than 12 windows)

Regenerate them alone with
    scripts/with-wine.sh env QC_BIN=$PWD/build/win/bin QC_TOOLS=$PWD/build/win/tools \
        QC_ARTIFACTS=$PWD/build/win/e2e-artifacts /usr/bin/python3 -m pytest -q -p no:cacheprovider \
        tests/e2e/test_look.py

A window joins the sheets with one line in looktool's table of shots.
"""
import json
import shutil
import subprocess

import pytest

from conftest import ARTIFACTS, TOOLS, run_wine, win_path

LANGS = ["en", "de", "ru", "ja", "cs"]
MODES = ["light", "dark", "hc"]
DPIS = [96, 144]
SHEETS = ARTIFACTS / "look"

DESKTOP = r"HKCU\Control Panel\Desktop"
FONTS = r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"
X11 = r"HKCU\Software\Wine\X11 Driver"


def reg(*args):
    run_wine("reg", *args, timeout=60)


def set_dpi(dpi):
    # A process started afterwards reads the new system DPI; no server restart is needed.
    for key in (DESKTOP, FONTS):
        reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")


@pytest.fixture(scope="module")
def look_prefix():
    """Unmanaged windows: without a window manager, Wine otherwise waits two seconds for every
    closed captioned window to be withdrawn. Restored for the tests that follow."""
    reg("add", X11, "/v", "Managed", "/d", "N", "/f")
    try:
        yield
    finally:
        set_dpi(96)
        reg("delete", X11, "/v", "Managed", "/f")


def looktool(out, *args):
    out.mkdir(parents=True, exist_ok=True)
    result = run_wine(TOOLS / "looktool.exe", "--out", win_path(out), *args, timeout=600)
    assert result.returncode == 0 and "done" in result.stdout, f"looktool: {result.stdout[-2000:]} {result.stderr[-2000:]}"
    return result.stdout.splitlines()


def montage(files, labels, columns, target):
    args = ["montage"]
    for f, label in zip(files, labels):
        args += ["-label", label, str(f)]
    args += ["-font", "DejaVu-Sans", "-pointsize", "13", "-geometry", "+8+8", "-tile", f"{columns}x",
             "-background", "#7F7F7F", str(target)]
    subprocess.run(args, check=True, capture_output=True)


def test_every_window_in_every_mode_language_and_dpi(tmp_path, look_prefix):
    shots = []
    for dpi in DPIS:
        set_dpi(dpi)
        out = tmp_path / str(dpi)
        lines = looktool(out, "--langs", ",".join(LANGS), "--modes", ",".join(MODES))
        assert f"dpi {dpi}" in lines, lines[:3]
        for line in lines:
            if line.startswith("shot "):
                shot = json.loads(line[5:])
                shot.update(dpi=dpi, path=out / shot["file"])
                shots.append(shot)

    names = list(dict.fromkeys(s["name"] for s in shots))
    assert "main" in names and "pico-prompt" in names and any(n.startswith("msg-") for n in names)
    seen = {(s["name"], s["lang"], s["mode"], s["dpi"]) for s in shots}
    missing = [(n, l, m, d) for n in names for l in LANGS for m in MODES for d in DPIS if (n, l, m, d) not in seen]
    assert not missing, f"shots missing: {missing}"

    if SHEETS.exists():
        shutil.rmtree(SHEETS)
    SHEETS.mkdir(parents=True)
    for mode in MODES:
        for dpi in DPIS:
            # Sheets per mode and DPI, one row per language, one column per window. ImageMagick's
            # resource limits (16 000 pixels wide, a bounded pixel cache) stop one sheet of
            # everything, so every 12 windows start a further sheet: sheet-light-144.png,
            # sheet-light-144-2.png, ...
            for part, first in enumerate(range(0, len(names), 12)):
                group = names[first:first + 12]
                row = [s for l in LANGS for n in group for s in shots
                       if (s["name"], s["lang"], s["mode"], s["dpi"]) == (n, l, mode, dpi)]
                for s in row:
                    assert s["path"].stat().st_size > 1000, s
                suffix = f"-{part + 1}" if part else ""
                montage([s["path"] for s in row], [f'{s["name"]} {s["lang"]} {s["dpi"]}' for s in row], len(group),
                        SHEETS / f"sheet-{mode}-{dpi}{suffix}.png")

    problems = [f'{s["name"]} {s["lang"]} {s["mode"]} {s["dpi"]} dpi: {p}' for s in shots for p in s["problems"]]
    assert not problems, "\n".join(problems)


def test_open_windows_follow_light_dark_and_high_contrast(tmp_path, look_prefix):
    set_dpi(96)
    lines = looktool(tmp_path, "--switch")
    switched = {s["mode"]: s for s in (json.loads(l[7:]) for l in lines if l.startswith("switch "))}
    assert set(switched) == {"light", "dark", "hc"}, lines
    SHEETS.mkdir(parents=True, exist_ok=True)
    montage([tmp_path / switched[m]["file"] for m in MODES], MODES, 3, SHEETS / "switch.png")
    # The dialog background and the default button repaint in each palette; in high contrast
    # the system colours (the test's black scheme) replace the palette and the system draws
    # the buttons.
    assert switched["light"]["background"] == "#FBFAF7"
    assert switched["light"]["button"] == "#2F5F8F"
    assert switched["dark"]["background"] == "#1C1D1F"
    assert switched["dark"]["button"] == "#8AB4E8"
    assert switched["hc"]["background"] == "#000000"
    assert switched["hc"]["button"] not in ("#2F5F8F", "#8AB4E8")

    # The main window follows as well: the editor and the status bar take the new background.
    main = {s["mode"]: s for s in (json.loads(l[12:]) for l in lines if l.startswith("switch-main "))}
    assert set(main) == {"light", "dark", "hc"}, lines
    montage([tmp_path / main[m]["file"] for m in MODES], MODES, 3, SHEETS / "switch-main.png")
    for mode, colour in (("light", "#FBFAF7"), ("dark", "#1C1D1F"), ("hc", "#000000")):
        assert main[mode]["editor"] == colour, main[mode]
        assert main[mode]["bar"] == colour, main[mode]
