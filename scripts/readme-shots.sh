#!/usr/bin/env bash
# Takes the README's two pictures again (docs/editor.png, docs/password.png) from the real
# program under Wine on the test display: a document "Notes" with a few lines of sample
# secrets, its unlock dialog with the password typed, then the editor with the text.
#   scripts/readme-shots.sh        (after a build; writes into docs/)
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"

QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" Quillcrest doctool sessiontool winmsg >/dev/null
work=$(mktemp -d)
trap 'stop_wineserver; stop_xvfb; rm -rf "$work"' EXIT
start_xvfb
make_wine_prefix "$QC_BUILD/wine/readme-prefix"
start_wineserver

QC_BIN="$QC_BUILD/win/bin" QC_TOOLS="$QC_BUILD/win/tools" QC_ARTIFACTS="$work/artifacts" \
  PYTHONPATH="$QC_ROOT/tests/e2e" /usr/bin/python3 - "$work" "$QC_ROOT/docs" <<'PY'
import subprocess, sys, time
from pathlib import Path
from conftest import wait_window, xdotool
from document_session import PASSWORD, UNLOCK, Session, kill_all, make_locked

work, docs = Path(sys.argv[1]), Path(sys.argv[2])
TEXT = "\r\n".join(["Bank", "  login: j.novak", "  PIN: 4417", "", "Wi-Fi at home", "  Ardent-Copper-Lantern-92",
                    "", "Recovery codes", "  7QK2-9XMD-44TA-PL0C"])


def grab(window, name):
    subprocess.run(["import", "-window", str(window), str(docs / name)], check=True)


try:
    path = make_locked(work, TEXT, name="Notes.exe")
    session = Session(path)
    dialog = wait_window(name=UNLOCK, timeout=60)
    time.sleep(0.5)
    xdotool("type", "--delay", 15, PASSWORD)
    time.sleep(0.5)
    grab(dialog, "password.png")
    xdotool("key", "Return")
    session.wait_open()
    xdotool("windowsize", session.window, 760, 440)
    time.sleep(0.5)
    session.keys("ctrl+End")
    time.sleep(0.5)
    grab(session.window, "editor.png")
finally:
    kill_all()
PY
log "written: docs/editor.png docs/password.png"
