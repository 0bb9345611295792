#!/usr/bin/env bash
# The README's run command: installs what is missing, builds the editor and starts it under
# Wine. On a machine with a display it opens there; without one it runs on a private Xvfb,
# saves a screenshot once the window is up, prints its path and closes the editor.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"

"$QC_ROOT/scripts/setup.sh"
# Only the program (with the firmware it carries): the tests and their tools are not needed here.
QC_SKIP_NATIVE=1 "$QC_ROOT/scripts/build.sh" Quillcrest
exe="$QC_BUILD/win/bin/Quillcrest.exe"
log "built $exe ($(stat -c %s "$exe") bytes)"

private_display=0
if [ -z "${DISPLAY:-}" ]; then
  private_display=1
  start_xvfb
fi
trap 'stop_wineserver; ((private_display)) && stop_xvfb' EXIT
# The editor's own prefix lives beside the build, apart from the test prefix.
make_wine_prefix "$QC_BUILD/wine/run-prefix"
start_wineserver

log "starting the editor"
wine "$exe" &
editor=$!
if ((private_display)); then
  # Nobody can see this display: show what the editor looks like, then close it.
  for _ in $(seq 60); do
    xdotool search --onlyvisible --name "Hollowbrick Quillcrest$" >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  shot="$QC_BUILD/editor-screenshot.png"
  import -display "$DISPLAY" -window root "$shot" 2>/dev/null && log "screenshot: $shot"
  echo "$shot"
  kill "$editor" 2>/dev/null || true
fi
wait "$editor" || true
log "the editor exited"
