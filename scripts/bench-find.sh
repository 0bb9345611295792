#!/usr/bin/env bash
# "Find next" benchmark of the editor under Wine: in a 10 MiB document (QC_BENCH_SIZES to
# change), the time to the one occurrence at the very end and to a search that finds nothing,
# with and without match case, against one read of the edit control's buffer plus a plain
# std::search over it (the goal: at most twice that; a found match also pays what the edit
# control needs to select it and scroll there, measured alone). A report, not a test.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh"
bench="$QC_BUILD/win/tools/findbench.exe"
[ -f "$bench" ] || die "missing $bench"

trap 'stop_wineserver; stop_xvfb' EXIT
start_xvfb
make_wine_prefix "$QC_BUILD/wine/bench-prefix"
start_wineserver

printf '%-7s %22s %22s %22s %10s %14s\n' "size" "last ms case/nocase" "not found ms" "std::search ms" "select ms" "ratio last/nf"
for mib in ${QC_BENCH_SIZES:-10}; do
  line=$(wine "$bench" "$mib" 2>/dev/null | tail -1)
  /usr/bin/python3 - "$line" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
if "error" in r:
    sys.exit(r["error"])
if not r["foundLast"]:
    sys.exit("the last occurrence was not selected")
l, n, p = r["lastMs"], r["notFoundMs"], r["plainSearchMs"]
# The found case is compared with the plain search plus what the edit control itself needs to
# select the match and scroll to it.
s = r["selectAndScrollMs"]
last = l["matchCase"] / (p["last"] + s)
missing = n["matchCase"] / p["notFound"]
print(f'{r["mib"]:>3} MiB {l["matchCase"]:>10.1f} / {l["ignoreCase"]:<9.1f} {n["matchCase"]:>10.1f} / {n["ignoreCase"]:<9.1f}'
      f' {p["last"]:>10.1f} / {p["notFound"]:<9.1f} {s:>10.1f} {last:>6.2f}x/{missing:.2f}x')
PY
done
