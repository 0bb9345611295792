#!/usr/bin/env bash
# Builds the release of HEAD twice (scripts/release.sh), in two unrelated folders with paths of
# different lengths and minutes apart, each with a dependency cache of its own that is built
# from scratch (only the pinned downloads are copied from $QC_CACHE, after their SHA-256
# check), and compares every byte of the two results. On a difference it names the file and
# prints the first differing offsets.
# Heavy: two full release builds, Crypto++ included. CI does not run it.
#
# Usage: scripts/check-reproducible.sh [--shared-deps] [--keep]
#   --shared-deps  both builds use the dependencies already in $QC_CACHE (quicker; the
#                  dependency build itself is then not compared)
#   --keep         keep the two folders for a closer look
source "$(dirname "$0")/common.sh"

shared_deps=0 keep=0
while (($#)); do
  case $1 in
    --shared-deps) shared_deps=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option '$1' (see --help)" ;;
  esac
done

# The compiler cache could hand the second build the first one's objects and hide a path
# that leaks into them.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER

[ -z "$(git -C "$QC_ROOT" status --porcelain --untracked-files=normal)" ] \
  || die "the tree has uncommitted changes or untracked files; the check builds HEAD only (see scripts/release.sh)"
if ((shared_deps == 0)); then
  "$QC_ROOT/scripts/deps.sh"  # the downloads the two fresh caches start from, checked
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/quillcrest-repro.XXXXXX")
if ((keep)); then log "keeping $base"; else trap 'rm -rf "$base"' EXIT; fi
# Both builds release this one snapshot of HEAD with its own release.sh, so that work going on
# in this tree meanwhile changes neither of them.
head=$base/head
git clone --quiet --no-checkout "$QC_ROOT" "$head"
git -C "$head" checkout --quiet --detach "$(git -C "$QC_ROOT" rev-parse --verify HEAD)"
one=$base/a
two=$base/second-build/in/a/much/deeper/folder
started=$(date +%s)

build() { # folder
  local dir=$1 cache=$QC_CACHE
  mkdir -p "$dir"
  if ((shared_deps == 0)); then
    cache=$dir/cache
    mkdir -p "$cache/deps"
    cp -r "$QC_DEPS/downloads" "$cache/deps/"
  fi
  log "release build in $dir"
  QC_CACHE=$cache "$head/scripts/release.sh" --work "$dir/work" --out "$dir/dist" \
    || die "the release build in $dir failed"
}

# The second build starts when the first has ended, minutes later.
build "$one"
build "$two"

# Offsets as cmp -l gives them (1-based, decimal) with both bytes in hex, and for a PE file
# the section each offset falls in.
first_differences() { # file a, file b
  local sections=() idx name size vma lma off rest
  if [ "$(head -c2 "$1")" = MZ ]; then
    while read -r idx name size vma lma off rest; do
      [[ $idx =~ ^[0-9]+$ ]] && ((16#$off > 0)) && sections+=("$name $((16#$off)) $((16#$size))")
    done < <(x86_64-w64-mingw32-objdump -h "$1" 2>/dev/null)
  fi
  local offset x y where s start length
  while read -r offset x y; do
    offset=$((offset - 1))
    where=""
    if [ "$(head -c2 "$1")" = MZ ]; then
      where=" in the headers"
      for s in "${sections[@]}"; do
        read -r name start length <<<"$s"
        if ((start <= offset && offset < start + length)); then where=" in $name"; break; fi
      done
    fi
    printf '    offset %d (0x%x): %02x / %02x%s\n' "$offset" "$offset" $((8#$x)) $((8#$y)) "$where"
  done < <(cmp -l "$1" "$2" 2>/dev/null | head -n 10)
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] || echo "    sizes: $(stat -c %s "$1") / $(stat -c %s "$2") bytes"
}

status=0
compare() { # label, file a, file b
  if [ ! -f "$2" ] || [ ! -f "$3" ]; then
    echo "MISSING   $1"; status=1
  elif cmp -s "$2" "$3"; then
    echo "same      $1"
  else
    echo "DIFFERENT $1 ($(cmp -l "$2" "$3" 2>/dev/null | wc -l) bytes differ; first offsets, 0-based):"
    first_differences "$2" "$3"
    status=1
  fi
}

echo
echo "Comparing $one"
echo "     with $two"
for f in $( (ls "$one/dist"; ls "$two/dist") | sort -u); do
  compare "$f" "$one/dist/$f" "$two/dist/$f"
done
if ((shared_deps == 0)); then
  compare "dependency cache: libcryptopp.a" "$one/cache/deps/cryptopp/lib/libcryptopp.a" \
    "$two/cache/deps/cryptopp/lib/libcryptopp.a"
fi
# A build path in a release file is a leak even when both builds happen to agree.
for f in "$one"/dist/*; do
  if grep -a -q -e "$base" -e "$QC_ROOT" -e "$HOME" "$f"; then
    echo "PATH LEAK $(basename "$f"): holds a build path"; status=1
  fi
done

echo
echo "SHA256SUMS:"
cat "$one/dist/SHA256SUMS"
echo "two release builds and the comparison took $(($(date +%s) - started)) s"
if ((status == 0)); then
  echo "reproducible: both builds gave the same bytes"
else
  echo "NOT reproducible (see above)"
fi
exit $status
