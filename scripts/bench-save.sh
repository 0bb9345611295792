#!/usr/bin/env bash
# Saving speed (a benchmark, not a test):  scripts/bench-save.sh [RUNS]
# For a 1 MiB and a 10 MiB text: the time storage::WriteDocument takes to save the document
# into a new copy of the program (encryption excluded), the same plus Encrypt of the text
# (encryption included), and a plain flushed copy of a file of the saved program's size,
# all under Wine, best of RUNS (default 5), with the ratios to the plain copy; then, for the
# best save, where its time went: the milliseconds of each of the five steps (copy, resource
# update, flush, check, swap) as doctool save --steps measures them.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"
runs=${1:-5}

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" >/dev/null
tools=$QC_BUILD/win/tools
work=$QC_BUILD/bench-save
rm -rf "$work" && mkdir -p "$work"
trap 'stop_wineserver; stop_xvfb' EXIT
start_xvfb
make_wine_prefix "$QC_BUILD/wine/bench-prefix"
start_wineserver

winpath() { echo "Z:$(realpath "$1" | tr / '\\')"; }
json() { python3 -c "import json,sys; print(json.loads(sys.stdin.read().strip().splitlines()[-1])['$1'])"; }
best() { sort -n | head -1; }
# The JSON line of the fastest of several saves.
best_line() { python3 -c "
import json, sys
lines = [json.loads(l) for l in sys.stdin.read().splitlines() if l.startswith('{')]
print(json.dumps(min(lines, key=lambda r: r['elapsedMs'])))"; }

cp "$QC_BUILD/win/bin/Quillcrest.exe" "$work/program.exe"
printf 'benchmark' > "$work/password"
declare -A steps
printf '%-6s %12s %12s %12s %16s %16s\n' size copy_ms save_ms save+enc_ms save/copy save+enc/copy
for mib in 1 10; do
  python3 -c "
import random; r = random.Random($mib); words = 'alpha beta gamma delta river stone light paper'.split()
out = []; n = 0
while n < $mib * 1048576:
    line = ' '.join(r.choice(words) for _ in range(12)) + '\r\n'; out.append(line); n += len(line)
open('$work/text$mib.txt', 'w', newline='').write(''.join(out)[:$mib * 1048576])"
  wine "$tools/doctool.exe" encrypt --password-file "$(winpath "$work/password")" --in "$(winpath "$work/text$mib.txt")" \
    --out "$(winpath "$work/doc$mib.payload")" --memory 64 --passes 1 --lanes 1 >/dev/null 2>&1
  save_line=$(for i in $(seq "$runs"); do
    wine "$tools/doctool.exe" save --source "$(winpath "$work/program.exe")" --target "$(winpath "$work/doc$mib.exe")" \
      --in "$(winpath "$work/doc$mib.payload")" --steps 2>/dev/null | grep '^{'; done | best_line)
  save_ms=$(echo "$save_line" | json elapsedMs)
  steps[$mib]=$(echo "$save_line" | json stepsMs)
  copy_ms=$(for i in $(seq "$runs"); do
    wine "$tools/doctool.exe" copy --source "$(winpath "$work/doc$mib.exe")" --target "$(winpath "$work/copy$mib.exe")" \
      2>/dev/null | json elapsedMs; done | best)
  enc_s=$(wine "$tools/cryptobench.exe" throughput --mib "$mib" --runs "$runs" 2>/dev/null | json encryptSeconds)
  python3 - "$mib" "$copy_ms" "$save_ms" "$enc_s" <<'PY'
import sys
mib, copy_ms, save_ms, enc_s = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
with_enc = save_ms + enc_s * 1000
print(f"{mib:>3} MiB {copy_ms:12.0f} {save_ms:12.0f} {with_enc:12.0f} {save_ms / max(copy_ms, 1):15.2f}x {with_enc / max(copy_ms, 1):15.2f}x")
PY
done
echo
echo "where the best save's time went (ms): copy, resource update, flush, check, swap"
for mib in 1 10; do
  python3 -c "print('%3d MiB ' % $mib + ' '.join('%9.1f' % v for v in ${steps[$mib]}))"
done
