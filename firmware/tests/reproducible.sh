#!/usr/bin/env bash
# Builds the firmware from two copies of its sources in two unrelated folders and compares
# the results byte for byte: the image may depend on nothing but the sources.
# Usage: reproducible.sh FIRMWARE_SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for dir in "$work/one/firmware" "$work/two/elsewhere/deeper/firmware"; do
  mkdir -p "$dir"
  cp -r "$src/." "$dir/"
  rm -rf "$dir/build"
  cmake -S "$dir" -B "$dir/../out-$(basename "$(dirname "$dir")")" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$dir/cmake/arm-none-eabi.cmake" >/dev/null
  ninja -C "$dir/../out-$(basename "$(dirname "$dir")")" quillcrest-pico_uf2 quillcrest-pico-dryrun_uf2 >/dev/null
done
a="$work/one/out-one" b="$work/two/elsewhere/deeper/out-deeper"
status=0
for f in quillcrest-pico.bin quillcrest-pico.uf2 quillcrest-pico.uf2.sha256 quillcrest-pico-dryrun.uf2; do
  if cmp -s "$a/$f" "$b/$f"; then echo "same: $f"; else echo "DIFFERENT: $f"; status=1; fi
done
# No path of either build may have slipped into the image.
if grep -a -q -e "$work" "$a/quillcrest-pico.uf2"; then echo "a build path is inside the image"; status=1; fi
exit $status
