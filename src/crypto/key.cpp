// Key derivation and the in-memory protection of key material (Windows side).
#include <windows.h>

#include <dpapi.h>

#include <cryptopp/misc.h>

#include <new>

#include "crypto/key.h"
#include "crypto/material.h"
#include "crypto/nfc.h"
#include "crypto/primitives.h"

namespace cryptolayer {
namespace {

// PasswordBytes normalises only texts up to this many UTF-16 units.
constexpr std::size_t kMaxNormalizeChars = 0x1FFFFFFF;
// Refused at or above this count, both before and after normalisation: 0x1FFFFFFF units at 3 bytes
// each is 0x5FFFFFFD, so both int sizes given to WideCharToMultiByte stay positive.
constexpr std::size_t kMaxPasswordChars = 0x20000000;  // 3 UTF-8 bytes each still fit an int

// A key of the given scheme around material that is already protected; takes the material over.
Key KeyAround(const Params& params, const Salt& salt, std::uint8_t deviceKind, CryptoPP::SecByteBlock& material) {
  // Copies the cost parameters and salt that every later save writes into the header; the swap
  // leaves the caller's block empty and the key owning the protected bytes.
  Key key;
  key.memoryKiB = params.memoryKiB;
  key.passes = params.passes;
  key.lanes = params.lanes;
  key.salt = salt;
  key.deviceKind = deviceKind;
  key.material.swap(material);
  return key;
}

}  // namespace

namespace detail {

// Encrypts in place and only in whole blocks, hence the block-size assert and the exact-size
// check; only this process can undo it.
bool ProtectMaterial(CryptoPP::SecByteBlock& material) {
  static_assert(kMaterialSize % CRYPTPROTECTMEMORY_BLOCK_SIZE == 0);
  if (material.size() != kMaterialSize) return false;
  return ::CryptProtectMemory(material.data(), static_cast<DWORD>(material.size()),
                              CRYPTPROTECTMEMORY_SAME_PROCESS) != FALSE;
}

// plain is emptied first, so every false leaves it empty; a copy is decrypted rather than
// key.material, which stays protected for the next use.
bool UnprotectMaterial(const Key& key, CryptoPP::SecByteBlock& plain) {
  plain.CleanNew(0);
  if (key.material.size() != kMaterialSize) return false;
  plain.Assign(key.material.data(), key.material.size());
  if (!::CryptUnprotectMemory(plain.data(), static_cast<DWORD>(plain.size()),
                              CRYPTPROTECTMEMORY_SAME_PROCESS)) {
    plain.CleanNew(0);
    return false;
  }
  return true;
}

}  // namespace detail

bool NormalizeNfc(const CryptoPP::SecBlock<wchar_t>& text, CryptoPP::SecBlock<wchar_t>& normalized) {
  // Computed here, not by NormalizeString: the system's normalisation works in a scratch copy
  // of the text on the process heap that it frees without wiping (measured under Wine).
  return NfcOfUtf16(text.data(), text.size(), normalized);
}

// utf8 is emptied first and on every false or exception, and is set only by the final swap. A
// failed normalisation keeps the copy as typed, so a lone 0xD800 unit still hashes.
bool PasswordBytes(const CryptoPP::SecBlock<wchar_t>& password, CryptoPP::SecByteBlock& utf8) {
  try {
    utf8.CleanNew(0);
    if (password.size() >= kMaxPasswordChars) return false;
    CryptoPP::SecBlock<wchar_t> text(password.data(), password.size());
    if (!text.empty() && text.size() <= kMaxNormalizeChars) {
      CryptoPP::SecBlock<wchar_t> normalized;
      if (NormalizeNfc(text, normalized)) text.swap(normalized);
    }
    // An empty password is Ok with zero bytes; no conversion runs on a zero count.
    if (text.empty()) return true;
    if (text.size() >= kMaxPasswordChars) return false;  // NFC can lengthen the text

    // The first call only asks for the byte count; the second must write exactly that many, or the
    // password is refused.
    const int chars = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    CryptoPP::SecByteBlock bytes;
    bytes.CleanNew(static_cast<std::size_t>(needed));
    const int written = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), chars,
                                              reinterpret_cast<char*>(bytes.data()), needed,
                                              nullptr, nullptr);
    if (written != needed) return false;
    utf8.swap(bytes);
    return true;
  } catch (...) {
    utf8.CleanNew(0);
    return false;
  }
}

// Empty associated data separates this key from a device seed of the same password and salt. key
// is assigned only after protection succeeds, so on any failure the caller's key is left as it
// was.
Result DeriveKey(const CryptoPP::SecByteBlock& passwordUtf8, const Params& params,
                 const Salt& salt, Key& key) {
  try {
    CryptoPP::SecByteBlock output;
    const Result result =
        detail::Argon2id64({passwordUtf8.data(), passwordUtf8.size()}, params.memoryKiB,
                           params.passes, params.lanes, salt, {}, output);
    if (result != Result::Ok) return result;
    if (!detail::ProtectMaterial(output)) return Result::Internal;
    key = KeyAround(params, salt, kPasswordOnly, output);
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  } catch (...) {
    return Result::Internal;
  }
}

Result CombineResponse(const CryptoPP::SecByteBlock& seed, const CryptoPP::SecByteBlock& response,
                       const Params& params, const Salt& salt, Key& key) {
  // Checked before hashing: here the parameters only pass into the key, and Encrypt would refuse
  // out-of-bounds ones at every save.
  if (seed.size() != kMaterialSize || response.size() != kResponseSize) return Result::Internal;
  if (!ParamsInBounds(params.memoryKiB, params.passes, params.lanes)) return Result::Internal;
  try {
    CryptoPP::SecByteBlock material;
    const Result result = detail::CombineMaterial(seed, response, salt, material);
    if (result != Result::Ok) return result;
    if (!detail::ProtectMaterial(material)) return Result::Internal;
    key = KeyAround(params, salt, kDeviceScheme, material);
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  } catch (...) {
    return Result::Internal;
  }
}

// Only the material is compared, not parameters, salt or device kind; both plain copies are wiped
// when they leave scope.
bool KeysEqual(const Key& a, const Key& b) {
  try {
    CryptoPP::SecByteBlock plainA, plainB;
    if (!detail::UnprotectMaterial(a, plainA) || !detail::UnprotectMaterial(b, plainB)) return false;
    return CryptoPP::VerifyBufsEqual(plainA.data(), plainB.data(), kMaterialSize);
  } catch (...) {
    return false;
  }
}

// Unprotects once to prove it works; the plain copy is wiped on return.
bool KeyUsable(const Key& key) {
  try {
    CryptoPP::SecByteBlock plain;
    return detail::UnprotectMaterial(key, plain);
  } catch (...) {
    return false;
  }
}

}  // namespace cryptolayer
