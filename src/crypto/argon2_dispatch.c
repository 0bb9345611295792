/* Chooses the build of Argon2's fill_segment for this CPU. The three builds of opt.c are
   renamed at compile time to qc_argon2_fill_segment_<path>; this file provides the
   fill_segment that core.c calls. */
#include <cpuid.h>
#include <stdatomic.h>
#include <stdint.h>

#include "argon2.h"
#include "core.h"
#include "argon2_dispatch.h"

typedef void (*fill_segment_fn)(const argon2_instance_t *instance, argon2_position_t position);

void qc_argon2_fill_segment_sse2(const argon2_instance_t *instance, argon2_position_t position);
void qc_argon2_fill_segment_avx2(const argon2_instance_t *instance, argon2_position_t position);
void qc_argon2_fill_segment_avx512(const argon2_instance_t *instance, argon2_position_t position);

static const fill_segment_fn paths[] = {
    qc_argon2_fill_segment_sse2,
    qc_argon2_fill_segment_avx2,
    qc_argon2_fill_segment_avx512,
};

/* -1 until the first use decides. Every thread that races here decides the same. */
static atomic_int chosen = -1;

static uint64_t read_xcr0(void) {
  uint32_t eax, edx;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return ((uint64_t)edx << 32) | eax;
}

int qc_argon2_best_path(void) {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return QC_ARGON2_SSE2;
  const int osxsave = (ecx >> 27) & 1, avx = (ecx >> 28) & 1;
  if (!osxsave || !avx) return QC_ARGON2_SSE2;
  /* The system must save the wide registers on a thread switch, not just the CPU have them. */
  const uint64_t xcr0 = read_xcr0();
  const int ymm_saved = (xcr0 & 0x6) == 0x6;
  const int zmm_saved = (xcr0 & 0xE6) == 0xE6;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return QC_ARGON2_SSE2;
  const int avx2 = (ebx >> 5) & 1, avx512f = (ebx >> 16) & 1;
  if (avx512f && zmm_saved) return QC_ARGON2_AVX512;
  if (avx2 && ymm_saved) return QC_ARGON2_AVX2;
  return QC_ARGON2_SSE2;
}

int qc_argon2_current_path(void) {
  int path = atomic_load_explicit(&chosen, memory_order_acquire);
  if (path < 0) {
    path = qc_argon2_best_path();
    atomic_store_explicit(&chosen, path, memory_order_release);
  }
  return path;
}

int qc_argon2_select_path(int path) {
  if (path < QC_ARGON2_SSE2 || path > qc_argon2_best_path()) return 0;
  atomic_store_explicit(&chosen, path, memory_order_release);
  return 1;
}

void fill_segment(const argon2_instance_t *instance, argon2_position_t position) {
  paths[qc_argon2_current_path()](instance, position);
}
