#!/usr/bin/env bash
# Opening a 10 MiB document at Standard strength (a benchmark, not a test):
#   scripts/bench-reader.sh [RUNS]
# quillcrest-read natively (a release build without sanitizers, with Argon2 built as the
# Windows build has it, in $QC_BUILD/bench-reader)
# against the program's own unlock under Wine (doctool decrypt: the program's derivation and
# decryption, less Wine's process start) and against Debian's argon2 command for the
# derivation alone. Prints the best of RUNS (default 3) for each.
source "$(dirname "$0")/common.sh"

command -v argon2 >/dev/null || die "Debian's argon2 command is missing (scripts/setup.sh installs it)"
log "building quillcrest-read natively without sanitizers in $QC_BUILD/bench-reader"
CC=clang CXX=clang++ cmake -S "$QC_ROOT" -B "$QC_BUILD/bench-reader" -G Ninja -Wno-dev \
  -DCMAKE_BUILD_TYPE=Release -DQC_SANITIZE=OFF -DQC_FUZZ=OFF -DQC_ARGON2_FROM_SOURCE=ON -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the native build failed"
ninja -C "$QC_BUILD/bench-reader" -j"$QC_JOBS" quillcrest-read | grep -vE '^\[[0-9]+/[0-9]+\] ' || true
[ -x "$QC_BUILD/bench-reader/bin/quillcrest-read" ] || die "building quillcrest-read failed"

log "building doctool (Windows build in $QC_BUILD/win)"
cmake -S "$QC_ROOT" -B "$QC_BUILD/win" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$QC_ROOT/cmake/mingw-w64-x86_64.cmake" -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the Windows build failed"
quiet_ninja -C "$QC_BUILD/win" -j"$QC_JOBS" doctool Quillcrest || die "building doctool failed"

QC_BENCH_RUNS=${1:-3} QC_TOOLS=$QC_BUILD/win/tools QC_BIN=$QC_BUILD/win/bin \
  QC_READER=$QC_BUILD/bench-reader/bin/quillcrest-read \
  "$QC_ROOT/scripts/with-wine.sh" /usr/bin/python3 "$QC_ROOT/scripts/bench_reader.py"
