#!/usr/bin/env bash
# The README's test command: installs what is missing, builds everything, runs every test
# (native sanitizer tests, unit tests under Wine, end-to-end tests of the real .exe under
# Wine on a private Xvfb display) and ends with one summary line. Non-zero on any failure.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"
started=$(date +%s)

"$QC_ROOT/scripts/setup.sh"
"$QC_ROOT/scripts/build.sh"

cleanup() { stop_wineserver; stop_xvfb; }
trap cleanup EXIT
start_xvfb
make_wine_prefix "$QC_BUILD/wine/prefix"
start_wineserver

passed=0 failed=0 status=0
timings=$(mktemp)
run_ctest() { # label, build dir, extra args
  local label=$1 dir=$2 out
  shift 2
  log "running $label tests"
  out=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$out" || status=1
  # "  3/49 Test  #7: crypto_test ......   Passed    1.23 sec" -> seconds, name, result
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*[ *]*([A-Za-z* ]+[A-Za-z]) +([0-9.]+) sec$/\3 \1 \2/p' "$out" \
    | awk -v l="$label" '{ t=$1; n=$2; $1=""; $2=""; sub(/^ +/, ""); printf "%8.1f s  %-40s %s  (%s)\n", t, n, $0, l }' >>"$timings"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -1 || true)
  if [ -n "$line" ]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f)); failed=$((failed + f))
    ((f == 0)) || status=1
  elif grep -q 'No tests were found' "$out"; then
    :
  else
    failed=$((failed + 1)); status=1
  fi
  rm -f "$out"
}

if [ "${QC_SKIP_NATIVE:-0}" != 1 ]; then
  run_ctest "native (ASan/UBSan)" "$QC_BUILD/native" -j"$QC_JOBS"
fi
run_ctest "Windows (under Wine)" "$QC_BUILD/win" -LE e2e
# The end-to-end parts bring their own display, window manager, prefix and wineserver, so
# they run side by side (QC_E2E_JOBS=1 runs them one after the other).
run_ctest "end-to-end (under Wine)" "$QC_BUILD/win" -L e2e -j"${QC_E2E_JOBS:-2}"

log "time of each test entry, slowest first:"
sort -rn "$timings" >&2
rm -f "$timings"
log "finished in $(( $(date +%s) - started )) s"
echo "tests: $passed passed, $failed failed"
exit $status
