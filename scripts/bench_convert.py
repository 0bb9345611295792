"""Conversion speed through the real program (a benchmark, not a test).

Run by scripts/bench-convert.sh inside its Wine environment. The program is started with 1
and with N text files of 100 KiB; the time runs from the Return key in the new-password
dialog (Lower strength, 256 MiB) to the report on screen. Both runs hold one derivation, so
(T(N) - T(1)) / (N - 1) is the work per file: reading, encrypting, copying the executable,
replacing its resource, flushing, verifying and moving it into place. It is set against a
plain copy of the executable (the floor of any conversion that writes a new .exe): N copies
made by `cmd /c copy` in one Wine process, less the start of that process.
"""
import os
import random
import shutil
import string
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from conftest import EXE, find_windows, run_wine, wait_until, win_path  # noqa: E402
import test_convert as tc  # noqa: E402

COUNT = int(os.environ.get("QC_BENCH_FILES", "100"))
SIZE = 100 * 1024


def make_files(folder, count):
    rng = random.Random(7)
    words = ["".join(rng.choice(string.ascii_lowercase) for _ in range(rng.randint(2, 9))) for _ in range(500)]
    text = ""
    while len(text) < SIZE:
        text += " ".join(rng.choice(words) for _ in range(12)) + "\n"
    for i in range(count):
        (folder / f"t{i:03}.txt").write_text(text[:SIZE])
    return [f"t{i:03}.txt" for i in range(count)]


def convert_seconds(count):
    folder = Path(tempfile.mkdtemp(prefix="qc-bench-convert-"))
    try:
        shutil.copy2(EXE, folder / "doc.exe")
        names = make_files(folder, count)
        batch = tc.Batch(folder, names)
        # Answer the question, then time from the password's Return to the report.
        assert wait_until(lambda: tc.message_boxes(), timeout=60)
        tc.press(6)
        assert wait_until(lambda: find_windows(name=tc.NEW_PASSWORD_TITLE), timeout=60)
        tc.type_new_password(tc.PASSWORD)
        started = time.monotonic()
        assert wait_until(lambda: tc.message_boxes(), timeout=1800, interval=0.1)
        seconds = time.monotonic() - started
        report = tc.message_boxes()[0]
        tc.press(1)
        batch.proc.wait(timeout=60)
        assert f"Files converted: {count} of {count}." in report["body"], report
        return seconds
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def copy_seconds(count):
    folder = Path(tempfile.mkdtemp(prefix="qc-bench-copy-"))
    try:
        shutil.copy2(EXE, folder / "doc.exe")
        script = folder / "copy.cmd"
        script.write_text("\r\n".join(f"copy /y doc.exe c{i:03}.exe >nul" for i in range(count)) + "\r\n")
        started = time.monotonic()
        run_wine("cmd", "/c", win_path(script), cwd=folder, timeout=600)
        total = time.monotonic() - started
        started = time.monotonic()
        run_wine("cmd", "/c", "exit", cwd=folder, timeout=60)
        return max(0.0, total - (time.monotonic() - started))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    exe_kib = EXE.stat().st_size // 1024
    one = convert_seconds(1)
    many = convert_seconds(COUNT)
    per_file = (many - one) / (COUNT - 1)
    copy = copy_seconds(COUNT) / COUNT
    print(f"conversion of text files of 100 KiB at Lower strength (executable {exe_kib} KiB):")
    print(f"  1 file:            {one:8.2f} s  (one derivation and one file)")
    print(f"  {COUNT} files:        {many:8.2f} s")
    print(f"  per file:          {per_file * 1000:8.1f} ms")
    print(f"  plain copy of the executable per file: {copy * 1000:8.1f} ms")
    print(f"  overhead per file against the copy:    {(per_file - copy) * 1000:8.1f} ms")


if __name__ == "__main__":
    main()
