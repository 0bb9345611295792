"""Files dragged from another program onto the editor with a real OLE drag under Wine:
dragtool starts DoDragDrop when xdotool presses the button in its window, xdotool carries
the drag over the editor and lets go. The hint panel's own behaviour (texts, counts,
refusal while busy) is covered in-process by tests/unit/bars/drop_target_test.cpp."""
import json
import time

from conftest import TOOLS, run_wine, start_wine, wait_until, win_path, xdotool
from editor_session import MESSAGE, Editor
import test_convert as tc
import test_doc_commands as dc


def hint():
    # Under load the probe can miss the window once; ask again rather than fail on that.
    out = wait_until(lambda: run_wine(TOOLS / "msgprobe.exe", "hint", timeout=30).stdout.strip(), timeout=10)
    return json.loads(out)


def drag(files, to_window, while_over=lambda: None):
    source = start_wine(TOOLS / "dragtool.exe", *[win_path(f) for f in files])
    assert source.wait_for_output("ready")
    time.sleep(0.5)
    geometry = dict(l.split("=", 1) for l in xdotool("getwindowgeometry", "--shell", to_window).splitlines())
    x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
    y = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
    xdotool("mousemove", 60, 40, "mousedown", 1)
    time.sleep(0.5)
    for step in range(1, 11):
        xdotool("mousemove", 60 + (x - 60) * step // 10, 40 + (y - 40) * step // 10)
        time.sleep(0.1)
    time.sleep(0.5)
    while_over()
    xdotool("mouseup", 1)
    return source


def test_dropped_documents_are_imported_in_order_then_text_files_converted_after_one_question(doc_folder):
    """Two locked documents, a text file and a PDF dropped together: each document asks for its
    own password in drop order (the passwords differ, so the wrong order would fail) and goes in
    at the cursor; then the one question, one new password, and the report for the rest."""
    f = doc_folder
    dc.make_locked(f, "one.exe", "from one\n", "OnePasswordQx")
    dc.make_locked(f, "two.exe", "from two", "TwoPasswordZv")
    (f / "a.txt").write_text("dragged text\n")
    (f / "x.pdf").write_text("pdf")
    editor = Editor(doc_folder)
    source = None
    try:
        editor.type("AB")
        editor.keys("Left")  # the imports go in between
        seen = []
        dropped = [f / "one.exe", f / "a.txt", f / "two.exe", f / "x.pdf"]
        source = drag(dropped, editor.window, lambda: seen.append(hint()))
        # While the files were over the editor the panel said what would happen.
        assert seen[0]["visible"] and ".exe files: 2 · .txt files: 1 · Other: 1" in seen[0]["text"], seen
        assert not hint()["visible"]
        assert source.wait_for_output("dropped", timeout=20)
        assert source.stdout.split("dropped ")[1].startswith("1 "), source.stdout  # DROPEFFECT_COPY

        dc.give_password(dc.IMPORT_TITLE, "OnePasswordQx", "drop-import-one")
        editor.wait_field(MESSAGE, lambda t: t == "Text inserted from “one.exe”", timeout=60)
        dc.give_password(dc.IMPORT_TITLE, "TwoPasswordZv", "drop-import-two")
        editor.wait_field(MESSAGE, lambda t: t == "Text inserted from “two.exe”", timeout=60)
        editor.wait_counts(2, 18)  # "Afrom one" and "from twoB"

        box = wait_until(lambda: tc.message_boxes(), timeout=30)
        assert box and box[0]["heading"] == "Convert the dropped text files to locked documents?"
        tc.press(6)
        assert wait_until(lambda: tc.find_windows(name=tc.NEW_PASSWORD_TITLE), timeout=30)
        tc.type_new_password(tc.PASSWORD)
        report = wait_until(lambda: tc.message_boxes(), timeout=120)
        assert report[0]["heading"] == "Conversion finished"
        assert "Files converted: 1 of 2." in report[0]["body"]
        tc.press(1)
        assert tc.decrypt(doc_folder, "a.exe") == "dragged text\r\n"
        # The imported documents are only read.
        assert not list(f.glob("*.new")) and not (f / "one.txt").exists()
    finally:
        if source:
            source.kill()
        editor.kill()
