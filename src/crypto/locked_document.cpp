#include "crypto/locked_document.h"

#include <new>

#include "crypto/material.h"
#include "crypto/random_source.h"
#include "crypto/sealing.h"

namespace cryptolayer {

Result Encrypt(const Key& key, const Document& document, std::vector<std::uint8_t>& out) {
  out.clear();
  try {
    Header header;
    header.memoryKiB = key.memoryKiB;
    header.passes = key.passes;
    header.lanes = key.lanes;
    header.deviceKind = key.deviceKind;
    header.salt = key.salt;
    // A key whose parameters the reader refuses would give a document that can never be
    // opened again; nothing is written with it.
    if (!HeaderWritable(header)) return Result::Internal;
    // Nonces are new for every save; the salt belongs to the key and stays.
    if (!detail::RandomFill(header.gcmNonce.data(), header.gcmNonce.size()) ||
        !detail::RandomFill(header.xchachaNonce.data(), header.xchachaNonce.size())) {
      return Result::Internal;
    }
    if (key.material.size() != kMaterialSize) return Result::Internal;
    CryptoPP::SecByteBlock material;
    if (!detail::UnprotectMaterial(key, material)) return Result::Internal;
    return detail::SealDocument(material.data(), header, document, out);
  } catch (const std::bad_alloc&) {
    out.clear();
    return Result::OutOfMemory;
  } catch (...) {
    out.clear();
    return Result::Internal;
  }
}

Result Decrypt(std::span<const std::uint8_t> bytes, const Key& key, Document& document) {
  document = Document{};
  Header header;
  const Result parsed = ParseHeader(bytes, header);
  if (parsed != Result::Ok) return parsed;
  try {
    CryptoPP::SecByteBlock material;
    if (!detail::UnprotectMaterial(key, material)) return Result::Internal;
    return detail::OpenDocument(bytes, header, material.data(), document);
  } catch (const std::bad_alloc&) {
    document = Document{};
    return Result::OutOfMemory;
  } catch (...) {
    document = Document{};
    return Result::AuthFailed;
  }
}

}  // namespace cryptolayer
