#!/usr/bin/env bash
# Longer fuzzing of the byte-level parsers than the test run's smoke runs:
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Targets: fuzz_unpack, fuzz_parse_header, fuzz_word_list, fuzz_text_decode (default: all,
# 600 s each).
# Also fuzz_pe_resources (the reader's resource reader, seeded with the program copies of
# the Windows build in $QC_BUILD/win).
# The corpus grows in $QC_BUILD/fuzz/long/corpus and is kept between runs; findings
# (crashes, leaks, timeouts) land in $QC_BUILD/fuzz/long/findings. Prints executions and
# findings per target; exits non-zero when anything was found.
source "$(dirname "$0")/common.sh"

seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_unpack fuzz_parse_header fuzz_word_list fuzz_text_decode)
declare -A corpus_of=([fuzz_unpack]=unpack [fuzz_parse_header]=header [fuzz_word_list]=wordlist
  [fuzz_text_decode]=textdecode)
# Where each target is built (crypto unless named here).
declare -A area_of=([fuzz_text_decode]=storage)
# Inputs stay small enough for many runs a second; the word-list seeds include the whole
# list, of which the first 8 KiB is plenty to mutate.
declare -A max_len_of=([fuzz_unpack]=16384 [fuzz_parse_header]=16384 [fuzz_word_list]=8192 [fuzz_text_decode]=16384)
# The document reader's resource reader: whole program copies are its inputs.
corpus_of[fuzz_pe_resources]=pe
area_of[fuzz_pe_resources]=reader
max_len_of[fuzz_pe_resources]=131072
[ "$#" -gt 0 ] || targets+=(fuzz_pe_resources)
# The hardware key: the host's reply parsers, the board's protocol core and the recovery code.
corpus_of[fuzz_reply]=reply; area_of[fuzz_reply]=pico; max_len_of[fuzz_reply]=1024
corpus_of[fuzz_device_core]=devicecore; area_of[fuzz_device_core]=pico; max_len_of[fuzz_device_core]=2048
corpus_of[fuzz_recovery_code]=recoverycode; area_of[fuzz_recovery_code]=picosetup; max_len_of[fuzz_recovery_code]=256
[ "$#" -gt 0 ] || targets+=(fuzz_reply fuzz_device_core fuzz_recovery_code)

native=$QC_BUILD/native
log "building the fuzz targets (native, clang, ASan/UBSan) in $native"
CC=clang CXX=clang++ cmake -S "$QC_ROOT" -B "$native" -G Ninja -Wno-dev \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_SANITIZE=ON -DQC_FUZZ=ON >/dev/null \
  || die "configuring the native build failed"
quiet_ninja -C "$native" -j"$QC_JOBS" crypto_fuzz_seeds "${targets[@]}" || die "building the fuzz targets failed"

work=$QC_BUILD/fuzz/long
wordlist=$QC_DEPS/wordlist/eff_large_wordlist.txt
[ -f "$wordlist" ] || wordlist=
"$native/tests/unit/crypto/crypto_fuzz_seeds" "$work/seeds-now" $wordlist
mkdir -p "$work/corpus" "$work/findings"
# Seeds of the resource reader: copies of programs with and without a document resource.
mkdir -p "$work/seeds-now/seeds/pe"
cp "$QC_BUILD"/win/tools/payload_*.exe "$work/seeds-now/seeds/pe/" 2>/dev/null || true
mkdir -p "$work/seeds-now/seeds/reply" "$work/seeds-now/seeds/recoverycode"
cp "$QC_ROOT"/tests/unit/pico/fuzz_seeds/* "$work/seeds-now/seeds/reply/" 2>/dev/null || true
cp "$QC_ROOT"/tests/unit/picosetup/fuzz_seeds/* "$work/seeds-now/seeds/recoverycode/" 2>/dev/null || true

status=0
summary=()
for target in "${targets[@]}"; do
  name=${corpus_of[$target]:-}
  [ -n "$name" ] || die "unknown target $target"
  mkdir -p "$work/corpus/$name" "$work/seeds-now/seeds/$name"
  log "fuzzing $target for $seconds s"
  out=$work/$target.log
  before=$(find "$work/findings" -name "$name-*" | wc -l)
  "$native/tests/unit/${area_of[$target]:-crypto}/$target" -max_total_time="$seconds" -print_final_stats=1 -max_len="${max_len_of[$target]}" \
    -artifact_prefix="$work/findings/$name-" "$work/corpus/$name" "$work/seeds-now/seeds/$name" \
    >"$out" 2>&1 || status=1
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out" | awk '{print $2}' | tail -1)
  per_second=$(grep -E 'stat::average_exec_per_sec: +[0-9]+' "$out" | awk '{print $2}' | tail -1)
  after=$(find "$work/findings" -name "$name-*" | wc -l)
  corpus=$(find "$work/corpus/$name" -type f | wc -l)
  findings=$((after - before))
  ((findings == 0)) || status=1
  summary+=("$(printf '%-18s %12s executions %8s/s  corpus %5s  findings %s' \
    "$target" "${runs:-?}" "${per_second:-?}" "$corpus" "$findings")")
done
rm -rf "$work/seeds-now"

echo "fuzzing, $seconds s per target:"
printf '  %s\n' "${summary[@]}"
((status == 0)) || echo "findings or errors: see $work/findings and $work/*.log"
exit $status
