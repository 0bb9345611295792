#!/usr/bin/env bash
# Unlock through the real dialog against the bare derivation and Debian's argon2 command, at
# Lower and Standard strength, with the peak memory of the unlocking process (a benchmark,
# not a test):
#   scripts/bench-unlock.sh [RUNS]
# Builds doctool and keytool (Windows build in $QC_BUILD/win) and runs scripts/bench_unlock.py
# on a private display and Wine prefix.
source "$(dirname "$0")/common.sh"

command -v argon2 >/dev/null || die "Debian's argon2 command is missing (apt-get install argon2)"
log "building doctool and keytool (Windows build in $QC_BUILD/win)"
cmake -S "$QC_ROOT" -B "$QC_BUILD/win" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$QC_ROOT/cmake/mingw-w64-x86_64.cmake" -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the Windows build failed"
quiet_ninja -C "$QC_BUILD/win" -j"$QC_JOBS" doctool keytool || die "building the tools failed"

QC_BENCH_RUNS=${1:-3} QC_TOOLS=$QC_BUILD/win/tools QC_BIN=$QC_BUILD/win/bin \
  "$QC_ROOT/scripts/with-wine.sh" /usr/bin/python3 "$QC_ROOT/scripts/bench_unlock.py"
