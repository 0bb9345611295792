#!/usr/bin/env bash
# Builds a release of the committed HEAD from a clean clone and writes, into dist/:
#   Quillcrest.exe        the empty program (no document inside)
#   quillcrest-read.exe   the reader, Windows console program
#   quillcrest-read       the reader for Linux (x86-64; needs only the C library, glibc 2.36)
#   quillcrest-pico.uf2   the hardware key's firmware, the same bytes the program carries
#   SHA256SUMS            the digests of these four files (sha256sum -c SHA256SUMS)
#   BUILDINFO             the commit, the version and the Debian toolchain that built them
# The same commit gives the same bytes in any folder and at any time on a Debian 12 machine
# with the same toolchain packages; scripts/check-reproducible.sh shows it. A tree with
# uncommitted changes is refused: what is released must be what the commit holds.
#
# Usage: scripts/release.sh [--out DIR] [--work DIR]
#   --out DIR    where the files go (default: dist/ in this tree)
#   --work DIR   build there (an empty or missing folder, kept afterwards); by default a
#                temporary folder that is removed at the end
# The dependency cache is $QC_CACHE as for every build (scripts/deps.sh fills it).
source "$(dirname "$0")/common.sh"

out=$QC_ROOT/dist
work=""
while (($#)); do
  case $1 in
    --out) [ $# -ge 2 ] || die "--out needs a folder"; out=$2; shift 2 ;;
    --work) [ $# -ge 2 ] || die "--work needs a folder"; work=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option '$1' (see --help)" ;;
  esac
done

dirty=$(git -C "$QC_ROOT" status --porcelain --untracked-files=normal)
if [ -n "$dirty" ]; then
  printf '%s\n' "$dirty" >&2
  die "the tree has uncommitted changes or untracked files (listed above); a release is built from HEAD only: commit, stash or remove them first"
fi
commit=$(git -C "$QC_ROOT" rev-parse --verify HEAD)
started=$(date +%s)

if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/quillcrest-release.XXXXXX")
  trap 'rm -rf "$work"' EXIT
else
  mkdir -p "$work"
  [ -z "$(ls -A "$work")" ] || die "the work folder $work is not empty"
fi
work=$(cd "$work" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Nothing of the caller's shell may steer the compilers: no compiler cache (a release is
# compiled from scratch), no extra flags. Tools that honour SOURCE_DATE_EPOCH get the commit's
# time instead of the clock; the build is meant not to read the clock at all.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS \
  CMAKE_GENERATOR CMAKE_BUILD_TYPE CMAKE_TOOLCHAIN_FILE MAKEFLAGS
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$QC_ROOT" log -1 --format=%ct "$commit")
export LC_ALL=C.UTF-8 TZ=UTC
umask 022

src=$work/quillcrest
log "cloning $commit into $src"
git clone --quiet --no-checkout "$QC_ROOT" "$src"
git -C "$src" checkout --quiet --detach "$commit"
version=$(head -n1 "$src/VERSION")
log "releasing Quillcrest $version"

"$src/scripts/deps.sh"

log "building the program and the Windows reader (MinGW-w64, $QC_JOBS jobs)"
cmake -S "$src" -B "$work/win" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the Windows build failed"
quiet_ninja -C "$work/win" -j"$QC_JOBS" Quillcrest quillcrest-read || die "the Windows build failed"

# The Linux reader: Debian's compiler, Debian's Crypto++ and the C++ runtime linked in
# statically (so the digest covers all its code but the C library's, and it needs nothing
# installed), Argon2 from the same pinned sources as the Windows build; stripped.
log "building the Linux reader"
CC=gcc CXX=g++ cmake -S "$src" -B "$work/linux" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DQC_SANITIZE=OFF -DQC_FUZZ=OFF -DQC_ARGON2_FROM_SOURCE=ON -DQC_DEPS="$QC_DEPS" \
  -DQC_CRYPTOPP_LIB=/usr/lib/x86_64-linux-gnu/libcrypto++.a \
  "-DCMAKE_EXE_LINKER_FLAGS=-s -static-libstdc++ -static-libgcc" >/dev/null \
  || die "configuring the Linux reader failed"
quiet_ninja -C "$work/linux" -j"$QC_JOBS" quillcrest-read || die "the Linux reader's build failed"

# The program in the release must carry exactly the firmware image released beside it.
python3 "$src/firmware/tests/exe_resource_check.py" "$work/win/bin/Quillcrest.exe" \
  "$work/win/firmware/quillcrest-pico.uf2" "$work/win/firmware/firmware_digest.h" >/dev/null \
  || die "Quillcrest.exe does not carry the firmware image that was built with it"

files=(Quillcrest.exe quillcrest-read.exe quillcrest-read quillcrest-pico.uf2)
rm -f "$out/SHA256SUMS" "$out/BUILDINFO" "${files[@]/#/$out/}"
cp "$work/win/bin/Quillcrest.exe" "$work/win/bin/quillcrest-read.exe" "$work/linux/bin/quillcrest-read" \
  "$work/win/firmware/quillcrest-pico.uf2" "$out/"
(cd "$out" && sha256sum "${files[@]}" > SHA256SUMS)

{
  echo "Hollowbrick Quillcrest $version"
  echo "commit $commit"
  echo "built on Debian $(cat /etc/debian_version 2>/dev/null || echo '?') with:"
  dpkg-query -W -f='  ${Package} ${Version}\n' \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
    gcc-arm-none-eabi binutils-arm-none-eabi g++-12 gcc-12 binutils libc6-dev libcrypto++-dev \
    cmake ninja-build python3 2>/dev/null || true
  echo "The digests in SHA256SUMS belong to exactly these package versions; another version of"
  echo "a compiler, linker or library may give other bytes."
} > "$out/BUILDINFO"

log "release $version of ${commit:0:12} in $out ($(($(date +%s) - started)) s):"
cat "$out/SHA256SUMS"
