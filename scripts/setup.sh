#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, then fetches and builds the
# pinned dependencies into the cache (scripts/deps.sh). Safe to run again: it only does
# what is missing.
source "$(dirname "$0")/common.sh"

PACKAGES=(
  cmake ninja-build python3 python3-pytest
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 xvfb openbox xdotool x11-utils imagemagick xclip socat
  fonts-liberation fonts-crosextra-carlito fonts-noto-cjk
  googletest clang libclang-rt-14-dev libcrypto++-dev libargon2-dev argon2
  dpkg-dev
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm may come from elsewhere on the machine; Debian's npm only when there is none.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  log "installing Debian packages: ${missing[*]}"
  [ "$(id -u)" = 0 ] || die "installing packages needs root (run as root or install: ${missing[*]})"
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
else
  log "Debian packages: all present"
fi

"$QC_ROOT/scripts/deps.sh"
