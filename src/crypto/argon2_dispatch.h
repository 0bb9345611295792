/* Argon2's block mixing is built several times (SSE2, AVX2, AVX-512F) into the Windows
   program; the fastest one this CPU and system can run is chosen on first use. The same
   executable therefore runs on every x86-64 CPU. */
#ifndef QC_CRYPTO_ARGON2_DISPATCH_H
#define QC_CRYPTO_ARGON2_DISPATCH_H

#ifdef __cplusplus
extern "C" {
#endif

enum qc_argon2_path {
  QC_ARGON2_SSE2 = 0,
  QC_ARGON2_AVX2 = 1,
  QC_ARGON2_AVX512 = 2,
};

/* The best path this CPU and the system's saved register state allow. */
int qc_argon2_best_path(void);

/* The path in use (chosen on first use unless selected). */
int qc_argon2_current_path(void);

/* Uses `path` from now on; 0 (and no change) when the CPU cannot run it. For the tests
   and benchmarks that compare the paths: they all compute the same function. */
int qc_argon2_select_path(int path);

#ifdef __cplusplus
}
#endif

#endif
