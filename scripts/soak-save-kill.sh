#!/usr/bin/env bash
# Kill soak (a script, not a test):  scripts/soak-save-kill.sh [ROUNDS] [SEED] [FILLER_KIB]
# Starts a locked document, types a new text, presses Ctrl+S and kills the Wine process
# (SIGKILL) at a random moment of the save, ROUNDS times (default 30). After each kill the
# document must open with the old or the new text, or "<name>.new" must hold the new text
# when the target is missing. Prints each round and the counts of the outcomes. With
# FILLER_KIB (default 0) the document holds that much text before the line each round
# changes: a longer save, so that the kills spread over all of its steps.
source "$(dirname "$0")/common.sh"
rounds=${1:-30}
seed=${2:-$RANDOM}
filler=${3:-0}

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" >/dev/null
work=$QC_BUILD/soak-save-kill
rm -rf "$work" && mkdir -p "$work"
log "kill soak: $rounds rounds, seed $seed, $filler KiB before the changed line"
"$QC_ROOT/scripts/with-wine.sh" env QC_BIN="$QC_BUILD/win/bin" QC_TOOLS="$QC_BUILD/win/tools" \
  QC_ARTIFACTS="$QC_BUILD/win/e2e-artifacts" PYTHONPATH="$QC_ROOT/tests/e2e" /usr/bin/python3 -c "
import sys
from pathlib import Path
import save_kill
from document_session import kill_all
try:
    counts = save_kill.run_rounds(Path('$work'), rounds=$rounds, seed=$seed, filler_kib=$filler)
finally:
    kill_all()
print()
print('rounds: $rounds')
for outcome, n in sorted(counts.items()):
    print(f'{outcome}: {n}')
"
