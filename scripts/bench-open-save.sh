#!/usr/bin/env bash
# Opening and saving in the real editor (a benchmark, not a test):  scripts/bench-open-save.sh [RUNS]
# For a one-line, a 1 MiB and a 10 MiB document locked at Lower strength (256 MiB, 3 passes, 4 lanes):
#   open     Return in the unlock dialog until the main window shows the text (best of RUNS)
#   derive   the bare key derivation at the same cost (cryptobench, in-process)
#   own      open minus derive: what the program adds (reading, decrypting, the window, the text)
#   save     Ctrl+S until the saved file is in place (first save of the process: with backup)
#   copy     a plain flushed copy of the document's executable (doctool copy)
#   encrypt  Encrypt of the text alone (cryptobench throughput)
# with save/copy and (save - encrypt)/copy. Everything under Wine on this machine.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"
runs=${1:-3}

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" >/dev/null
tools=$QC_BUILD/win/tools
work=$QC_BUILD/bench-open-save
rm -rf "$work" && mkdir -p "$work"
trap 'stop_wineserver; stop_xvfb' EXIT
start_xvfb
make_wine_prefix "$QC_BUILD/wine/bench-open-prefix"
start_wineserver

QC_BIN="$QC_BUILD/win/bin" QC_TOOLS="$tools" QC_ARTIFACTS="$work/artifacts" PYTHONPATH="$QC_ROOT/tests/e2e" \
  /usr/bin/python3 - "$work" "$runs" <<'PY'
import json, random, sys, time
from pathlib import Path
from conftest import TOOLS, find_windows, run_wine, wait_until, win_path, xdotool
from document_session import (PASSWORD, UNLOCK, Session, doctool, embed, kill_all, write_password)

work, runs = Path(sys.argv[1]), int(sys.argv[2])
LOWER = ["--memory", "262144", "--passes", "3", "--lanes", "4"]


def last_json(result):
    return json.loads([l for l in result.stdout.splitlines() if l.startswith("{")][-1])


def make_document(mib):
    r = random.Random(mib)
    words = "alpha beta gamma delta river stone light paper".split()
    out, n = [], 0
    size = mib * 1048576 or 64
    while n < size:
        line = " ".join(r.choice(words) for _ in range(12)) + "\r\n"
        out.append(line)
        n += len(line)
    (work / f"text{mib}.txt").write_bytes("".join(out)[:size].encode())
    pw = write_password(work)
    r = doctool("encrypt", "--password-file", win_path(pw), "--in", win_path(work / f"text{mib}.txt"), "--out",
                win_path(work / f"doc{mib}.payload"), *LOWER, timeout=300)
    assert r.returncode == 0, r.stderr
    return embed(work, work / f"doc{mib}.payload", f"doc{mib}.exe")


def open_and_save(doc):
    s = Session(doc)
    assert wait_until(lambda: find_windows(name=UNLOCK), timeout=60)
    time.sleep(0.5)
    xdotool("type", "--delay", 10, PASSWORD)
    started = time.monotonic()
    xdotool("key", "Return")
    assert wait_until(lambda: find_windows(name="^" + s.title() + "$"), timeout=300, interval=0.01)
    opened = time.monotonic() - started
    s.wait_open()
    s.keys("ctrl+End")
    xdotool("type", "x")
    s.wait_title(s.title(modified=True))
    before = doc.stat().st_ino
    started = time.monotonic()
    xdotool("key", "ctrl+s")
    assert wait_until(lambda: doc.exists() and doc.stat().st_ino != before
                      and not doc.with_name(doc.name + ".new").exists(), timeout=300, interval=0.005)
    saved = time.monotonic() - started
    s.close()
    s.exit_code(timeout=120)
    doc.with_name(doc.name + ".bak").unlink(missing_ok=True)
    return opened, saved


try:
    derive = last_json(run_wine(TOOLS / "cryptobench.exe", "derive", *LOWER, "--runs", str(runs), timeout=600))
    derive_s = derive["best"]
    print(f"{'size':>6} {'open_s':>8} {'derive_s':>9} {'own_s':>7} {'save_s':>8} {'copy_s':>8} {'enc_s':>7}"
          f" {'save/copy':>10} {'(save-enc)/copy':>16}")
    for mib in (0, 1, 10):
        doc = make_document(mib)
        results = [open_and_save(doc) for _ in range(runs)]
        open_s = min(r[0] for r in results)
        save_s = min(r[1] for r in results)
        copy_s = min(last_json(doctool("copy", "--source", win_path(doc), "--target",
                                       win_path(work / f"copy{mib}.exe")))["elapsedMs"] for _ in range(runs)) / 1000
        enc_s = last_json(run_wine(TOOLS / "cryptobench.exe", "throughput", "--mib", str(mib), "--runs",
                                   str(runs), timeout=600))["encryptSeconds"] if mib else 0.0
        label = f"{mib:>3} MiB" if mib else "1 line "
        print(f"{label} {open_s:8.2f} {derive_s:9.2f} {open_s - derive_s:7.2f} {save_s:8.3f} {copy_s:8.3f}"
              f" {enc_s:7.3f} {save_s / copy_s:9.2f}x {(save_s - enc_s) / copy_s:15.2f}x")
    print(f"derivation path: {derive['path']}, runs: {derive['runs']}")
finally:
    kill_all()
PY
