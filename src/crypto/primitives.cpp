#include "crypto/primitives.h"

#include "crypto/argon2_seam_state.h"

#include <argon2.h>
#include <cryptopp/aes.h>
#include <cryptopp/argnames.h>
#include <cryptopp/chacha.h>
#include <cryptopp/gcm.h>
#include <cryptopp/hkdf.h>
#include <cryptopp/hmac.h>
#include <cryptopp/poly1305.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "crypto/header.h"

namespace cryptolayer::detail {
namespace {

constexpr int kTag = 16;
constexpr std::size_t kArgon2Output = 64;
constexpr std::size_t kMaxAssociatedData = 64;

// XChaCha20-Poly1305 is put together here from the library's XChaCha20 and Poly1305 exactly
// as the AEAD defines it (block 0 of the key stream keys Poly1305, the data starts at
// block 1, the tag covers the associated data and the ciphertext, each padded to 16
// bytes, then both lengths), so that large documents can be authenticated on a second
// thread while the stream cipher runs: Poly1305 alone is slower than the rest of both
// layers together. The published vector and a comparison with the library's own AEAD
// class keep the two identical.
constexpr CryptoPP::word64 kMacKeyBlock = 0;
constexpr CryptoPP::word64 kFirstDataBlock = 1;
constexpr std::size_t kParallelFrom = 256 * 1024;
constexpr std::size_t kChunk = 128 * 1024;

void KeyStream(CryptoPP::SymmetricCipher& stream, const std::uint8_t* key, Bytes nonce,
               CryptoPP::word64 block) {
  stream.SetKey(key, 32,
                CryptoPP::MakeParameters(CryptoPP::Name::IV(),
                                         CryptoPP::ConstByteArrayParameter(nonce.data(), nonce.size(), false))(
                    "InitialBlock", block, true));
}

class OuterMac {
 public:
  OuterMac(const std::uint8_t* key, Bytes nonce, Bytes aad) : aadSize_(aad.size()) {
    CryptoPP::XChaCha20::Encryption stream;
    KeyStream(stream, key, nonce, kMacKeyBlock);
    CryptoPP::SecByteBlock macKey(32);
    std::memset(macKey.data(), 0, macKey.size());
    stream.ProcessString(macKey.data(), macKey.size());
    mac_.SetKey(macKey.data(), macKey.size());
    mac_.Update(aad.data(), aad.size());
    Pad(aad.size());
  }
  void Update(const std::uint8_t* data, std::size_t size) { mac_.Update(data, size); }
  void Final(std::size_t ciphertextSize, std::uint8_t* tag) {
    Lengths(ciphertextSize);
    mac_.TruncatedFinal(tag, kTag);
  }
  bool Verify(std::size_t ciphertextSize, const std::uint8_t* tag) {
    Lengths(ciphertextSize);
    return mac_.TruncatedVerify(tag, kTag);
  }

 private:
  void Pad(std::size_t size) {
    static const std::uint8_t zeros[16] = {};
    if (size % 16) mac_.Update(zeros, 16 - size % 16);
  }
  void Lengths(std::size_t ciphertextSize) {
    Pad(ciphertextSize);
    std::uint8_t lengths[16];
    for (int i = 0; i < 8; ++i) {
      lengths[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(aadSize_) >> (8 * i));
      lengths[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(ciphertextSize) >> (8 * i));
    }
    mac_.Update(lengths, sizeof lengths);
  }

  CryptoPP::Poly1305TLS mac_;
  std::size_t aadSize_;
};

// How far the producer of a pipeline has got.
class Progress {
 public:
  void Publish(std::size_t done) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = done;
    }
    changed_.notify_one();
  }
  // Blocks until more than `seen` is done; returns how much.
  std::size_t WaitBeyond(std::size_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_ > seen; });
    return done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;
};

// Published when the producer gave up: the consumer stops.
constexpr std::size_t kAbandoned = std::numeric_limits<std::size_t>::max();

// Runs `mine` on this thread and `beside` on a second one, and waits for both; an exception
// of either comes back here. False, with nothing run, when no thread can be had; the
// caller then does the work itself.
template <typename Mine, typename Beside>
bool RunBeside(Mine mine, Beside beside) {
  Progress progress;
  std::exception_ptr besideFailed;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        beside(progress);
      } catch (...) {
        besideFailed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  try {
    mine(progress);
  } catch (...) {
    progress.Publish(kAbandoned);
    worker.join();
    throw;
  }
  worker.join();
  if (besideFailed) std::rethrow_exception(besideFailed);
  return true;
}

}  // namespace

void GcmEncrypt(const std::uint8_t* key, Bytes iv, Bytes aad, const std::uint8_t* in,
                std::size_t size, std::uint8_t* out, std::uint8_t* tag) {
  CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
  gcm.SetKeyWithIV(key, 32, iv.data(), iv.size());
  gcm.EncryptAndAuthenticate(out, tag, kTag, iv.data(), static_cast<int>(iv.size()),
                             aad.data(), aad.size(), in, size);
}

bool GcmDecrypt(const std::uint8_t* key, Bytes iv, Bytes aad, const std::uint8_t* in,
                std::size_t size, const std::uint8_t* tag, std::uint8_t* out) {
  CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
  gcm.SetKeyWithIV(key, 32, iv.data(), iv.size());
  return gcm.DecryptAndVerify(out, tag, kTag, iv.data(), static_cast<int>(iv.size()),
                              aad.data(), aad.size(), in, size);
}

void XChaChaEncrypt(const std::uint8_t* key, Bytes nonce, Bytes aad, const std::uint8_t* in,
                    std::size_t size, std::uint8_t* out, std::uint8_t* tag) {
  OuterMac mac(key, nonce, aad);
  CryptoPP::XChaCha20::Encryption stream;
  KeyStream(stream, key, nonce, kFirstDataBlock);
  if (size < kParallelFrom || !RunBeside(
          [&](Progress& progress) {
            // The stream cipher runs ahead; Poly1305 follows over what it has written.
            for (std::size_t at = 0; at < size; at += kChunk) {
              const std::size_t length = std::min(kChunk, size - at);
              stream.ProcessData(out + at, in + at, length);
              progress.Publish(at + length);
            }
          },
          [&](Progress& progress) {
            for (std::size_t done = 0; done < size;) {
              const std::size_t ready = progress.WaitBeyond(done);
              if (ready == kAbandoned) return;
              mac.Update(out + done, ready - done);
              done = ready;
            }
          })) {
    stream.ProcessData(out, in, size);
    mac.Update(out, size);
  }
  mac.Final(size, tag);
}

bool XChaChaDecrypt(const std::uint8_t* key, Bytes nonce, Bytes aad, const std::uint8_t* in,
                    std::size_t size, const std::uint8_t* tag, std::uint8_t* out) {
  OuterMac mac(key, nonce, aad);
  CryptoPP::XChaCha20::Decryption stream;
  KeyStream(stream, key, nonce, kFirstDataBlock);
  bool verified = false;
  // Large inputs are authenticated and decrypted at the same time; the caller discards the
  // output unless the tag verifies. In place, the tag must be checked first.
  if (size >= kParallelFrom && in != out &&
      RunBeside([&](Progress&) { stream.ProcessData(out, in, size); },
                [&](Progress&) {
                  mac.Update(in, size);
                  verified = mac.Verify(size, tag);
                })) {
    return verified;
  }
  mac.Update(in, size);
  if (!mac.Verify(size, tag)) return false;
  stream.ProcessData(out, in, size);
  return true;
}

void HmacSha256(Bytes key, std::span<const Bytes> parts, std::uint8_t* out) {
  CryptoPP::HMAC<CryptoPP::SHA256> mac(key.data(), key.size());
  for (Bytes part : parts) mac.Update(part.data(), part.size());
  mac.Final(out);
}

void HkdfSha256(Bytes secret, Bytes salt, Bytes info, std::uint8_t* out, std::size_t size) {
  CryptoPP::HKDF<CryptoPP::SHA256> hkdf;
  hkdf.DeriveKey(out, size, secret.data(), secret.size(), salt.data(), salt.size(),
                 info.data(), info.size());
}

std::atomic<std::uint32_t> testArgon2LimitKiB{0};

namespace {

// Argon2's allocation as a machine without enough free memory answers it.
int RefuseAllocation(std::uint8_t** memory, std::size_t) {
  *memory = nullptr;
  return ARGON2_MEMORY_ALLOCATION_ERROR;
}

void FreeNothing(std::uint8_t*, std::size_t) {}

}  // namespace

Result FromArgon2Error(int code) {
  if (code == ARGON2_OK) return Result::Ok;
  if (code == ARGON2_MEMORY_ALLOCATION_ERROR) return Result::OutOfMemory;
  return Result::Internal;
}

Result Argon2id64(Bytes password, std::uint32_t memoryKiB, std::uint32_t passes,
                  std::uint8_t lanes, Bytes salt, std::string_view associatedData,
                  CryptoPP::SecByteBlock& out) {
  if (!ParamsInBounds(memoryKiB, passes, lanes)) return Result::BadHeader;
  if (associatedData.size() > kMaxAssociatedData) return Result::Internal;
  out.CleanNew(kArgon2Output);

  argon2_context context{};
  context.out = out.data();
  context.outlen = static_cast<std::uint32_t>(out.size());
  // Argon2 takes non-const pointers but only writes them with the clearing flags, which
  // are not set.
  context.pwd = const_cast<std::uint8_t*>(password.data());
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  if (!associatedData.empty()) {
    context.ad = reinterpret_cast<std::uint8_t*>(const_cast<char*>(associatedData.data()));
    context.adlen = static_cast<std::uint32_t>(associatedData.size());
  }
  context.t_cost = passes;
  context.m_cost = memoryKiB;
  context.lanes = lanes;
  context.threads = lanes;
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const std::uint32_t limit = testArgon2LimitKiB.load(std::memory_order_acquire);
  if (limit != 0 && memoryKiB > limit) {
    context.allocate_cbk = &RefuseAllocation;
    context.free_cbk = &FreeNothing;
  }

  const Result result = FromArgon2Error(argon2_ctx(&context, Argon2_id));
  if (result != Result::Ok) out.CleanNew(0);
  return result;
}

}  // namespace cryptolayer::detail
