#!/usr/bin/env bash
# Password-in-memory soak (a script, not a test):  scripts/soak-keyflow-memory.sh [ROUNDS] [PAUSE]
# Unlocks a document through keytool's secure dialog ROUNDS times (default 20), typing a fresh
# random password each time, and scans keytool's memory for any 8-letter run of it afterwards.
# With PAUSE (seconds, e.g. 0.15) keytool is stopped for that long every 30 ms of typing, as on
# a busy machine. Prints every hit with the memory around it and the number of rounds with a hit.
source "$(dirname "$0")/common.sh"
rounds=${1:-20}
pause=${2:-0}

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" >/dev/null
log "keyflow memory soak: $rounds rounds, pause $pause s"
cd "$QC_ROOT/tests/e2e"
"$QC_ROOT/scripts/with-wine.sh" env QC_BIN="$QC_BUILD/win/bin" QC_TOOLS="$QC_BUILD/win/tools" \
  QC_ARTIFACTS="$QC_BUILD/win/e2e-artifacts" QC_SOURCE="$QC_ROOT" PYTHONPATH="$QC_ROOT/tests/e2e" /usr/bin/python3 -c "
import keyflow_soak
found = keyflow_soak.run_rounds($rounds, paused=$pause)
print()
print(f'rounds: $rounds, rounds with a piece of the password in memory: {found}')
"
