"""The progress window behind a long task: it appears only when the task takes longer than
300 ms and never takes the focus from the window that has it."""
import json
import time

from conftest import TOOLS, start_wine, xdotool

PWDTOOL = TOOLS / "pwdtool.exe"


def lines(proc, prefix):
    return [json.loads(l[len(prefix) + 1:]) for l in proc.stdout.splitlines() if l.startswith(prefix + " ")]


def run(ms, on_shown=None, name=None, extra=()):
    proc = start_wine(PWDTOOL, "progress", ms, *([name] if name else []), *extra)
    try:
        if on_shown is not None:
            proc.wait_for_output("shown ")
            on_shown(lines(proc, "shown")[0])
        proc.wait_for_output("done ", timeout=30)
        return lines(proc, "shown"), lines(proc, "done")[0]
    finally:
        proc.kill()


def test_a_short_task_shows_no_window():
    shown, done = run(200)
    assert shown == []
    assert done["elapsedMs"] >= 200


def test_a_long_task_shows_the_window_after_the_delay_and_never_takes_the_focus():
    clicked = {}

    def click(info):
        left, top, right, bottom = info["rect"]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        clicked["at"] = time.monotonic()

    shown, done = run(2000, click)
    assert len(shown) == 1
    assert 280 <= shown[0]["afterMs"] <= 900, shown
    assert shown[0]["title"] == "Hollowbrick Quillcrest"
    left, top, right, bottom = shown[0]["rect"]
    assert right - left >= 360 and bottom - top >= 104
    assert clicked, "the window was never clicked"
    assert done["focusKept"] and done["foregroundKept"], done


def test_a_long_name_wraps_the_heading_and_grows_the_window():
    shown, _ = run(1200, name="A rather long document name " * 6)
    left, top, right, bottom = shown[0]["rect"]
    assert bottom - top > 104, shown


def test_logging_off_during_the_task_ends_the_process_at_once():
    proc = start_wine(PWDTOOL, "progress", 20000)
    try:
        proc.wait_for_output("shown ")
        window = lines(proc, "shown")[0]["window"]
        start = time.monotonic()
        start_wine(PWDTOOL, "endsession", window)
        assert proc.wait(timeout=10) == 1
        assert time.monotonic() - start < 8
        assert "done" not in proc.stdout
    finally:
        proc.kill()


def test_the_bar_moves_only_while_animations_are_on():
    shown, _ = run(1000)
    assert shown[0]["barPixels"] > 0
    shown, _ = run(1000, extra=["--no-animations"])
    assert shown[0]["barPixels"] == 0
