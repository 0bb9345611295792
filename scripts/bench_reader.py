"""Opening a 10 MiB document at Standard strength: the native reader, the program's own
unlock under Wine, and Debian's argon2 command (a benchmark, not a test).

Run by scripts/bench-reader.sh inside its Wine environment.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from conftest import EXE, run_wine, win_path  # noqa: E402

TOOLS = Path(os.environ["QC_TOOLS"])
READER = Path(os.environ["QC_READER"])
RUNS = int(os.environ.get("QC_BENCH_RUNS", "3"))
PASSWORD = "benchmark password"
MEMORY, PASSES, LANES = 1048576, 3, 4  # Standard
SIZE = 10 * 1024 * 1024


def best_of(measure):
    return min(measure() for _ in range(RUNS))


def timed(fn):
    start = time.monotonic()
    fn()
    return time.monotonic() - start


def checked(result):
    assert result.returncode == 0, result.stderr
    return result


def main():
    folder = Path(tempfile.mkdtemp(prefix="qc-bench-reader-"))
    try:
        (folder / "pw").write_text(PASSWORD)
        line = "The quick brown fox jumps over the lazy dog, příliš žluťoučký kůň.\r\n".encode()
        (folder / "text.txt").write_bytes((line * (SIZE // len(line) + 1))[:SIZE])
        doctool = lambda *a: run_wine(TOOLS / "doctool.exe", *a, timeout=600)
        checked(doctool("encrypt", "--password-file", win_path(folder / "pw"), "--in", win_path(folder / "text.txt"),
                        "--out", win_path(folder / "doc.bin"), "--memory", str(MEMORY), "--passes", str(PASSES),
                        "--lanes", str(LANES)))
        checked(doctool("save", "--source", win_path(EXE), "--target", win_path(folder / "doc.exe"), "--in",
                        win_path(folder / "doc.bin")))

        def native():
            r = subprocess.run([str(READER), "open", str(folder / "doc.exe"), "--password-file", str(folder / "pw"),
                                "--out", str(folder / "native.txt")], capture_output=True)
            checked(r)
        reader = best_of(lambda: timed(native))
        assert (folder / "native.txt").read_bytes() == (folder / "text.txt").read_bytes()

        decrypt = lambda: checked(doctool("decrypt", "--password-file", win_path(folder / "pw"), "--in",
                                          win_path(folder / "doc.exe"), "--out", win_path(folder / "wine.txt")))
        inspect = lambda: checked(doctool("inspect", "--in", win_path(folder / "doc.exe")))
        wine_total = best_of(lambda: timed(decrypt))
        wine_start = best_of(lambda: timed(inspect))

        def debian():
            subprocess.run(["argon2", "benchmark salt", "-id", "-t", str(PASSES), "-k", str(MEMORY), "-p", str(LANES),
                            "-l", "64", "-r"], input=PASSWORD.encode(), capture_output=True, check=True)
        argon2 = best_of(lambda: timed(debian))

        print(f"10 MiB document, Standard strength (Argon2id {MEMORY // 1024} MiB, {PASSES} passes, "
              f"{LANES} lanes), best of {RUNS}:")
        print(f"  quillcrest-read open (native, whole run)      {reader:7.2f} s")
        print(f"  program's unlock under Wine (doctool decrypt) {wine_total - wine_start:7.2f} s "
              f"(run {wine_total:.2f} s less Wine start {wine_start:.2f} s)")
        print(f"  Debian argon2 command (derivation alone)      {argon2:7.2f} s")
        print(f"  reader / program: {reader / (wine_total - wine_start):.2f}   "
              f"reader / argon2: {reader / argon2:.2f}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
