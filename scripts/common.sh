# Shared settings for the project's scripts. Sourced, not run.
set -euo pipefail
QC_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QC_CACHE=${QC_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillcrest}
QC_DEPS=$QC_CACHE/deps
QC_BUILD=${QC_BUILD:-$QC_ROOT/build}
QC_JOBS=${QC_JOBS:-$(nproc)}
log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { log "error: $*"; exit 1; }
# ninja without its progress lines; compiler messages and failures stay.
quiet_ninja() {
  local status
  set +e
  ninja "$@" | grep -vE '^\[[0-9]+/[0-9]+\] '
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}
