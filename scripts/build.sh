#!/usr/bin/env bash
# Configures and builds the Windows build (build/win) and, unless QC_SKIP_NATIVE=1, the
# native sanitizer build of the pure modules (build/native). Expects scripts/setup.sh to have run.
#   scripts/build.sh [TARGET...]   only these Windows targets (and what they need), e.g. the
#                                  program alone for scripts/run.sh
source "$(dirname "$0")/common.sh"

log "building for Windows (MinGW-w64) in $QC_BUILD/win"
cmake -S "$QC_ROOT" -B "$QC_BUILD/win" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$QC_ROOT/cmake/mingw-w64-x86_64.cmake" -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the Windows build failed"
quiet_ninja -C "$QC_BUILD/win" -j"$QC_JOBS" "$@" || die "Windows build failed"

if [ "${QC_SKIP_NATIVE:-0}" != 1 ]; then
  log "building the pure modules natively with sanitizers in $QC_BUILD/native"
  CC=clang CXX=clang++ cmake -S "$QC_ROOT" -B "$QC_BUILD/native" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_SANITIZE=ON -DQC_FUZZ=ON >/dev/null \
    || die "configuring the native build failed"
  quiet_ninja -C "$QC_BUILD/native" -j"$QC_JOBS" || die "native build failed"
fi
