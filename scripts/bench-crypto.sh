#!/usr/bin/env bash
# Key derivation and encryption speed, side by side in one run (a benchmark, not a test):
#   scripts/bench-crypto.sh [RUNS]
# For each strength (256 MiB, 1 GiB, 2 GiB; 3 passes, 4 lanes): the program's DeriveKey
# under Wine, Debian's argon2 command, and a native build of the same Argon2 sources with
# -O3 -march=native; times are the best of RUNS (default 3; 2 GiB runs at most twice).
# Then the Argon2 paths of the program one by one at 256 MiB, and Encrypt/Decrypt
# throughput for 1 MiB and 10 MiB texts.
source "$(dirname "$0")/common.sh"
source "$QC_ROOT/scripts/wine-env.sh"

runs=${1:-3}
command -v argon2 >/dev/null || die "Debian's argon2 command is missing (apt-get install argon2)"
[ -f "$QC_DEPS/argon2/src/opt.c" ] || die "no Argon2 sources in $QC_DEPS (run scripts/setup.sh)"

log "building cryptobench (Windows build in $QC_BUILD/win)"
cmake -S "$QC_ROOT" -B "$QC_BUILD/win" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$QC_ROOT/cmake/mingw-w64-x86_64.cmake" -DQC_DEPS="$QC_DEPS" >/dev/null \
  || die "configuring the Windows build failed"
quiet_ninja -C "$QC_BUILD/win" -j"$QC_JOBS" cryptobench || die "building cryptobench failed"
bench=$QC_BUILD/win/tools/cryptobench.exe

# The reference: the same Argon2 sources, natively, tuned for this CPU.
work=$QC_BUILD/bench
mkdir -p "$work"
cat > "$work/argon2_native_bench.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "argon2.h"
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
int main(int argc, char **argv) {
  unsigned m = (unsigned)atol(argv[1]), t = (unsigned)atol(argv[2]), p = (unsigned)atol(argv[3]);
  int runs = atoi(argv[4]);
  unsigned char out[64], salt[32] = {0};
  char pwd[] = "benchmark password";
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    argon2_context c;
    memset(&c, 0, sizeof c);
    c.out = out; c.outlen = 64; c.pwd = (unsigned char *)pwd; c.pwdlen = (unsigned)strlen(pwd);
    c.salt = salt; c.saltlen = 32; c.t_cost = t; c.m_cost = m; c.lanes = p; c.threads = p;
    c.version = ARGON2_VERSION_13; c.flags = ARGON2_DEFAULT_FLAGS;
    double start = now();
    if (argon2_ctx(&c, Argon2_id) != ARGON2_OK) return 1;
    double took = now() - start;
    if (took < best) best = took;
  }
  printf("%.4f\n", best);
  return 0;
}
C
a2=$QC_DEPS/argon2
gcc -O3 -march=native -pthread -I"$a2/include" -I"$a2/src" "$work/argon2_native_bench.c" \
  "$a2/src/argon2.c" "$a2/src/core.c" "$a2/src/encoding.c" "$a2/src/thread.c" \
  "$a2/src/blake2/blake2b.c" "$a2/src/opt.c" -o "$work/argon2_native_bench" || die "native Argon2 build failed"

trap 'stop_wineserver' EXIT
make_wine_prefix "$QC_BUILD/wine/bench-prefix"
start_wineserver

json_field() { sed -E "s/.*\"$1\":\"?([^,\"}]*).*/\1/"; }

debian_argon2() { # memoryKiB passes lanes runs
  local best=1e9 t i
  for ((i = 0; i < $4; i++)); do
    t=$(echo -n "benchmark password" | argon2 benchmarksaltbenchmarksalt -id -t "$2" -k "$1" -p "$3" -l 64 |
      sed -nE 's/^([0-9.]+) seconds$/\1/p')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}

echo
echo "Key derivation (Argon2id, 3 passes, 4 lanes), best of $runs; ratio = time / native -march=native"
printf '%-20s %12s %14s %14s %10s %10s\n' "strength" "ours (Wine)" "argon2 cmd" "native" "ours/nat" "cmd/nat"
for strength in "Lower:262144" "Standard:1048576" "Higher:2097152"; do
  name=${strength%%:*} mem=${strength##*:}
  n=$runs
  ((mem < 2097152 || n <= 2)) || n=2
  ours_line=$(wine "$bench" derive --memory "$mem" --passes 3 --lanes 4 --runs "$n" | tr -d '\r')
  ours=$(json_field best <<<"$ours_line")
  path=$(json_field path <<<"$ours_line")
  cmd=$(debian_argon2 "$mem" 3 4 "$n")
  native=$("$work/argon2_native_bench" "$mem" 3 4 "$n")
  printf '%-20s %10ss %13ss %13ss %9.2fx %9.2fx\n' "$name ($((mem / 1024)) MiB)" "$ours" "$cmd" "$native" \
    "$(awk -v a="$ours" -v b="$native" 'BEGIN { print a / b }')" "$(awk -v a="$cmd" -v b="$native" 'BEGIN { print a / b }')"
done
echo "(our block mixing path: $path)"

echo
echo "Our Argon2 paths at 256 MiB (best of $runs):"
for p in sse2 avx2 avx512; do
  line=$(wine "$bench" derive --memory 262144 --passes 3 --lanes 4 --runs "$runs" --path "$p" | tr -d '\r')
  if grep -q error <<<"$line"; then
    printf '  %-7s not available on this CPU\n' "$p"
  else
    printf '  %-7s %ss\n' "$p" "$(json_field best <<<"$line")"
  fi
done

echo
echo "Encrypt / Decrypt throughput under Wine (MB = 10^6 bytes, best of 5):"
for mib in 1 10; do
  line=$(wine "$bench" throughput --mib "$mib" --runs 5 | tr -d '\r')
  printf '  %3s MiB text: encrypt %5s MB/s, decrypt %5s MB/s\n' "$mib" \
    "$(json_field encryptMBps <<<"$line")" "$(json_field decryptMBps <<<"$line")"
done
