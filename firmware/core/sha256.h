/* SHA-256 and HMAC-SHA256 for the board: freestanding C, no libc. */
#ifndef QC_FIRMWARE_SHA256_H
#define QC_FIRMWARE_SHA256_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QCD_SHA256_SIZE 32
#define QCD_SHA256_BLOCK 64

struct qcd_sha256 {
  uint32_t h[8];
  uint64_t length;  /* bytes hashed so far */
  uint8_t block[QCD_SHA256_BLOCK];
  unsigned used;
};

void qcd_sha256_init(struct qcd_sha256 *s);
void qcd_sha256_update(struct qcd_sha256 *s, const uint8_t *data, size_t size);
/* Writes the digest and wipes the state. */
void qcd_sha256_final(struct qcd_sha256 *s, uint8_t digest[QCD_SHA256_SIZE]);

void qcd_hmac_sha256(const uint8_t *key, size_t key_size, const uint8_t *data, size_t size,
                     uint8_t mac[QCD_SHA256_SIZE]);

/* Zeroes memory in a way the compiler may not drop. */
void qcd_wipe(void *p, size_t size);

#ifdef __cplusplus
}
#endif

#endif
