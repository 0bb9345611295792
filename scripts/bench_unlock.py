"""Unlock speed through the real dialog against the bare derivation (a benchmark, not a test).

Run by scripts/bench-unlock.sh inside its Wine environment. For Lower and Standard strength:
  (a) doctool decrypt of a document: the derivation and decryption alone (its wall time less
      the wall time of a doctool run that only reads the file: Wine's process start);
  (b) keytool unlock: the key flow as the program runs it at start-up, from the Return key in
      the unlock dialog to the decrypted text (dialog closing, secure desktop back, progress
      window, derivation, decryption);
  (c) Debian's argon2 command with the same parameters;
and the peak resident memory of the keytool process (VmHWM) against the Argon2 memory.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from conftest import start_wine, run_wine, wait_until, win_path, xdotool  # noqa: E402
import memscan  # noqa: E402

TOOLS = Path(os.environ["QC_TOOLS"])
RUNS = int(os.environ.get("QC_BENCH_RUNS", "3"))
PASSWORD = "benchmark password"
STRENGTHS = [("Lower", 262144), ("Standard", 1048576)]


def best_of(n, measure):
    return min(measure() for _ in range(n))


def timed(fn):
    start = time.monotonic()
    fn()
    return time.monotonic() - start


def doctool_seconds(folder, doc):
    decrypt = lambda: run_wine(TOOLS / "doctool.exe", "decrypt", "--password-file", win_path(folder / "pw"), "--in",
                               win_path(doc), "--out", win_path(folder / "out.txt"), timeout=300)
    inspect = lambda: run_wine(TOOLS / "doctool.exe", "inspect", "--in", win_path(doc), timeout=300)
    return best_of(RUNS, lambda: timed(decrypt)) - best_of(RUNS, lambda: timed(inspect))


def dialog_seconds(doc):
    """Return in the unlock dialog to the result line, and the process's peak resident memory."""
    proc = start_wine(TOOLS / "keytool.exe", "unlock", win_path(doc))
    try:
        assert wait_until(lambda: "dialog " in proc.stdout, timeout=60)
        line = next(l for l in proc.stdout.splitlines() if l.startswith("dialog "))
        left, top, right, bottom = json.loads(line[7:])["edit"]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        xdotool("type", "--delay", 10, PASSWORD)
        time.sleep(0.3)
        pid = memscan.find_process("keytool.exe", "unlock")
        start = time.monotonic()
        xdotool("key", "Return")
        peak = 0
        while "result " not in proc.stdout:
            try:
                status = Path(f"/proc/{pid}/status").read_text()
                peak = max(peak, int(next(l.split()[1] for l in status.splitlines() if l.startswith("VmHWM:"))))
            except (OSError, StopIteration):
                pass
            time.sleep(0.005)
        took = time.monotonic() - start
        assert '"unlocked":true' in proc.stdout, proc.stdout
        return took, peak
    finally:
        proc.kill()


def argon2_seconds(memory_kib):
    def once():
        out = subprocess.run(["argon2", "benchmarksaltbenchmarksalt", "-id", "-t", "3", "-k", str(memory_kib), "-p", "4",
                              "-l", "64"], input=PASSWORD.encode(), capture_output=True, check=True).stdout.decode()
        return float(next(l.split()[0] for l in out.splitlines() if l.endswith(" seconds")))
    return best_of(RUNS, once)


def main():
    print(f"Unlock at start-up, best of {RUNS}; goals: (b) <= 1.05 x (a), (b) <= 0.5 x (c), "
          "peak <= Argon2 memory + 64 MiB")
    print(f"{'strength':<20} {'(a) doctool':>12} {'(b) dialog':>12} {'(c) argon2':>12} {'b/a':>7} {'b/c':>7} "
          f"{'peak MiB':>9} {'limit':>7}")
    for name, memory in STRENGTHS:
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp)
            (folder / "pw").write_bytes(PASSWORD.encode())
            (folder / "in.txt").write_bytes(b"Benchmark text\r\n" * 1000)
            doc = folder / "doc.bin"
            made = run_wine(TOOLS / "doctool.exe", "encrypt", "--password-file", win_path(folder / "pw"), "--in",
                            win_path(folder / "in.txt"), "--out", win_path(doc), "--memory", str(memory), "--passes",
                            "3", "--lanes", "4", timeout=300)
            assert made.returncode == 0, made.stderr
            a = doctool_seconds(folder, doc)
            runs = [dialog_seconds(doc) for _ in range(RUNS)]
            b = min(t for t, _ in runs)
            peak = max(p for _, p in runs) // 1024
            c = argon2_seconds(memory)
            limit = memory // 1024 + 64
            print(f"{name + ' (' + str(memory // 1024) + ' MiB)':<20} {a:>11.2f}s {b:>11.2f}s {c:>11.2f}s "
                  f"{b / a:>6.2f}x {b / c:>6.2f}x {peak:>9} {limit:>7}")
    print("(a) excludes Wine's process start; (b) includes closing the secure desktop and the progress window.")
    print("Peak is the Wine process's VmHWM, Wine's own memory included.")


if __name__ == "__main__":
    main()
