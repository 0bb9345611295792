#!/usr/bin/env bash
# Kill soak of the save itself (a script, not a test):  scripts/soak-doctool-kill.sh [KILLS]
# Runs tests/e2e/test_save.py::test_no_kill_during_saving_ever_loses_the_document with KILLS
# kills (default 200; CI runs 12): doctool keeps saving a 2.3 MB document over the same file and
# is killed (SIGKILL) at random moments. After each kill the document must open with the old or
# the new text, or "<name>.new" must hold the newest one. Prints the counts of the outcomes.
source "$(dirname "$0")/common.sh"
kills=${1:-200}

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" >/dev/null
log "save kill soak: $kills kills"
"$QC_ROOT/scripts/with-wine.sh" env QC_SAVE_KILLS="$kills" QC_BIN="$QC_BUILD/win/bin" QC_TOOLS="$QC_BUILD/win/tools" \
  QC_ARTIFACTS="$QC_BUILD/win/e2e-artifacts" QC_SOURCE="$QC_ROOT" /usr/bin/python3 -m pytest -q -s -p no:cacheprovider \
  "$QC_ROOT/tests/e2e/test_save.py::test_no_kill_during_saving_ever_loses_the_document"
