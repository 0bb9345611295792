#!/usr/bin/env bash
# One part of the end-to-end suite in a test environment of its own: a private Xvfb display,
# a fresh Wine prefix, its own wineserver and its own pytest folder, so that CTest can run
# several parts at the same time (tests/e2e/CMakeLists.txt).
#   scripts/e2e.sh WORKDIR [pytest arguments...]
# WORKDIR receives the Wine prefix; the pytest folder is a fresh one under /tmp (short paths,
# as the tests expect), removed when the part passes.
source "$(dirname "$0")/common.sh"
work=$1
shift
mkdir -p "$work"
export QC_WINE_PREFIX=$work/prefix
basetemp=$(mktemp -d "${TMPDIR:-/tmp}/qc-e2e-XXXXXX")
set +e
"$QC_ROOT/scripts/with-wine.sh" /usr/bin/python3 -m pytest -q -p no:cacheprovider --durations=15 --basetemp="$basetemp" "$@"
status=$?
set -e
if [ "$status" = 0 ]; then
  rm -rf "$basetemp"
  rm -rf "$work/prefix"
else
  log "the test folders are kept in $basetemp"
fi
exit "$status"
