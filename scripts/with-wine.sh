#!/usr/bin/env bash
# Runs one command with the test environment of scripts/test.sh: a private Xvfb display,
# a fresh Wine prefix (at $QC_WINE_PREFIX, by default $QC_BUILD/wine/prefix) and a persistent
# wineserver. For quick loops:
#   QC_BUILD=/tmp/b scripts/with-wine.sh ctest --test-dir /tmp/b/win -R save
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"
trap 'stop_wineserver; stop_xvfb' EXIT
start_xvfb
make_wine_prefix "${QC_WINE_PREFIX:-$QC_BUILD/wine/prefix}"
start_wineserver
"$@"
