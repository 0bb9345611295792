#include "crypto/sealing.h"

#include <cryptopp/misc.h>

#include <cstring>
#include <new>

#include "crypto/primitives.h"

namespace cryptolayer::detail {
namespace {

constexpr std::size_t kGcmKeyAt = 0;
constexpr std::size_t kXChaChaKeyAt = 32;

// `out` holds room for the header, the n plaintext bytes at 87 and the two tags. Both
// layers run in place there, so the plaintext is never copied and is overwritten by the
// time this returns. Throws what the cipher library throws.
void SealInPlace(const std::uint8_t* material, const Header& header, std::vector<std::uint8_t>& out,
                 std::size_t n) {
  std::uint8_t* headerBytes = out.data();
  WriteHeader(header, headerBytes);
  const Bytes aad{headerBytes, kHeaderSize};
  // Inner: GCM ciphertext over the plaintext, its tag right after. Outer: XChaCha20 over
  // both, its tag in the last 16 bytes.
  std::uint8_t* body = out.data() + kHeaderSize;
  GcmEncrypt(material + kGcmKeyAt, header.gcmNonce, aad, body, n, body, body + n);
  XChaChaEncrypt(material + kXChaChaKeyAt, header.xchachaNonce, aad, body, n + kTagSize, body,
                 body + n + kTagSize);
}

// Clears an output that may hold plaintext.
void Discard(std::vector<std::uint8_t>& out) {
  if (!out.empty()) CryptoPP::SecureWipeBuffer(out.data(), out.size());
  out.clear();
}

}  // namespace

Result SealPlaintext(const std::uint8_t* material, const Header& header,
                     const CryptoPP::SecByteBlock& plaintext, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!HeaderWritable(header)) return Result::Internal;
  try {
    out.resize(plaintext.size() + kMinLockedSize);
    if (!plaintext.empty()) std::memcpy(out.data() + kHeaderSize, plaintext.data(), plaintext.size());
    SealInPlace(material, header, out, plaintext.size());
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    Discard(out);
    return Result::OutOfMemory;
  } catch (...) {
    Discard(out);
    return Result::Internal;
  }
}

Result SealDocument(const std::uint8_t* material, const Header& header, const Document& document,
                    std::vector<std::uint8_t>& out) {
  out.clear();
  if (!HeaderWritable(header)) return Result::Internal;
  try {
    std::size_t n = 0;
    // A value too long for its length field cannot be written: reported like any other
    // failure to find room for the document.
    if (!PackedSize(document, n)) return Result::OutOfMemory;
    out.resize(n + kMinLockedSize);
    PackInto(document, out.data() + kHeaderSize, n);
    SealInPlace(material, header, out, n);
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    Discard(out);
    return Result::OutOfMemory;
  } catch (...) {
    Discard(out);
    return Result::Internal;
  }
}

Result OpenDocument(std::span<const std::uint8_t> bytes, const Header& header,
                    const std::uint8_t* material, Document& document) {
  document = Document{};
  if (bytes.size() < kMinLockedSize) return Result::BadHeader;
  try {
    const Bytes aad = bytes.first(kHeaderSize);
    const std::size_t inner = bytes.size() - kHeaderSize - kTagSize;  // GCM ciphertext + tag
    const std::size_t n = inner - kTagSize;

    CryptoPP::SecByteBlock buffer(inner);
    if (!XChaChaDecrypt(material + kXChaChaKeyAt, header.xchachaNonce, aad,
                        bytes.data() + kHeaderSize, inner, bytes.data() + bytes.size() - kTagSize,
                        buffer.data())) {
      return Result::AuthFailed;
    }
    if (!GcmDecrypt(material + kGcmKeyAt, header.gcmNonce, aad, buffer.data(), n,
                    buffer.data() + n, buffer.data())) {
      return Result::AuthFailed;
    }
    switch (UnpackRecords(buffer.data(), n, document)) {
      case UnpackStatus::Ok:
        return Result::Ok;
      case UnpackStatus::OutOfMemory:
        return Result::OutOfMemory;
      case UnpackStatus::Invalid:
        break;
    }
    return Result::AuthFailed;
  } catch (const std::bad_alloc&) {
    document = Document{};
    return Result::OutOfMemory;
  } catch (...) {
    document = Document{};
    return Result::AuthFailed;
  }
}

}  // namespace cryptolayer::detail
