#!/usr/bin/env bash
# Converting many text files through the real program against a plain copy of the
# executable (a benchmark, not a test):
#   scripts/bench-convert.sh [FILES]        (default 100 files of 100 KiB, Lower strength)
# Builds the program and the helpers it needs (Windows build in $QC_BUILD/win) and runs
# scripts/bench_convert.py on a private display and Wine prefix.
source "$(dirname "$0")/common.sh"

log "building the program, doctool and msgprobe (Windows build in $QC_BUILD/win)"
cmake -S "$QC_ROOT" -B "$QC_BUILD/win" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$QC_ROOT/cmake/mingw-w64-x86_64.cmake" -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the Windows build failed"
quiet_ninja -C "$QC_BUILD/win" -j"$QC_JOBS" Quillcrest doctool msgprobe || die "building failed"

QC_BENCH_FILES=${1:-100} QC_TOOLS=$QC_BUILD/win/tools QC_BIN=$QC_BUILD/win/bin \
  "$QC_ROOT/scripts/with-wine.sh" /usr/bin/python3 "$QC_ROOT/scripts/bench_convert.py"
