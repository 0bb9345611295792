#!/usr/bin/env bash
# Typing benchmark of the editor under Wine: for a 1 MiB and a 10 MiB document, the time of
# one keystroke (edit control, change notification and repaint), the time of one change
# notification alone (undo snapshot taken, history trimmed), the same keystroke into a plain
# edit control for comparison, and the working set before typing and at its peak after 100
# changes. A report, not a test: nothing fails on a figure.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh"
bench="$QC_BUILD/win/tools/editorbench.exe"
[ -f "$bench" ] || die "missing $bench"

trap 'stop_wineserver; stop_xvfb' EXIT
start_xvfb
make_wine_prefix "$QC_BUILD/wine/bench-prefix"
start_wineserver

printf '%-7s %8s %22s %22s %22s %8s %9s\n' "size" "load ms" "keystroke us med/p90" "notification us" "plain edit us" "WS MiB" "peak MiB"
for mib in ${QC_BENCH_SIZES:-1 10}; do
  line=$(wine "$bench" "$mib" 2>/dev/null | tail -1)
  /usr/bin/python3 - "$line" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
if "error" in r:
    sys.exit(r["error"])
k, n, p = r["keystrokeUs"], r["notificationUs"], r["plainEditKeystrokeUs"]
cell = lambda s: f'{s["median"]:>10.0f} / {s["p90"]:<9.0f}'
print(f'{r["mib"]:>3} MiB {r["loadMs"]:>9.0f} {cell(k)} {cell(n)} {cell(p)} {r["workingSetBeforeMiB"]:>8.1f} {r["peakMiB"]:>9.1f}')
PY
done
