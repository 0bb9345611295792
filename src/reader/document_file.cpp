/*
 * Finds the document bytes in a file and unlocks them. LocateDocument first treats the file as a
 * program and takes its document resource; only a file that is not a program is tested as a bare
 * locked document. FromPayload classifies the bytes and parses the header for the two kinds that
 * have one. Unlock takes the key parameters and salt from that header, derives the key material by
 * the password-only or the hardware-key path, and hands it with the bytes to OpenDocument.
 */
#include "reader/document_file.h"

#include <new>

#include "crypto/key.h"
#include "crypto/material.h"
#include "crypto/primitives.h"
#include "crypto/sealing.h"
#include "reader/pe_resources.h"
#include "storage/payload_kind.h"

namespace reader {
namespace {

// The returned span points into the caller's buffer. Only Locked and OldDeviceKind get a parsed
// header; every other kind keeps the default one.
Located FromPayload(std::span<const std::uint8_t> bytes, bool insideProgram) {
  Located located;
  located.insideProgram = insideProgram;
  located.document = bytes;
  switch (storage::ClassifyPayload(true, bytes)) {
    case storage::PayloadKind::None: located.kind = FileKind::NoDocument; break;
    case storage::PayloadKind::Locked: located.kind = FileKind::Locked; break;
    case storage::PayloadKind::OldDeviceKind: located.kind = FileKind::OldDeviceKind; break;
    // A document resource that is not one of ours is damage to this copy of the program.
    case storage::PayloadKind::Damaged:
    case storage::PayloadKind::Foreign: located.kind = FileKind::Damaged; break;
  }
  if (located.kind == FileKind::Locked || located.kind == FileKind::OldDeviceKind) {
    cryptolayer::ParseHeader(bytes, located.header);
  }
  return located;
}

}  // namespace

// A program without the resource becomes NoDocument, and one with broken resources becomes
// Damaged; neither is then tested as a bare document. A file that is neither a program nor a
// locked document keeps the default NotProgram with an empty span.
Located LocateDocument(std::span<const std::uint8_t> file) {
  ResourceSpan span;
  switch (FindDocumentResource(file, span)) {
    case PeStatus::Found: return FromPayload(file.subspan(span.offset, span.size), true);
    case PeStatus::NotFound: return Located{FileKind::NoDocument, {}, true, {}};
    case PeStatus::Damaged: return Located{FileKind::Damaged, {}, true, {}};
    case PeStatus::NotProgram: break;
  }
  // A document on its own, as the program's own resource holds it.
  if (cryptolayer::LooksLocked(file)) return FromPayload(file, false);
  return Located{};
}

UnlockStatus Unlock(const Located& located, const CryptoPP::SecByteBlock& passwordUtf8,
                    const ResponseSource& device, cryptolayer::Document& document) {
  using cryptolayer::Result;
  // Cleared first, so a failed unlock leaves nothing from an earlier call in `document`.
  document = cryptolayer::Document{};
  // OldDeviceKind and every other kind fail here without deriving anything.
  if (located.kind != FileKind::Locked) return UnlockStatus::Failed;
  const cryptolayer::Header& header = located.header;
  // The cost parameters come from the file's own header, not from a preset.
  const cryptolayer::Params params{header.memoryKiB, header.passes, header.lanes};
  auto fromResult = [](Result r) {
    switch (r) {
      case Result::Ok: return UnlockStatus::Opened;
      case Result::AuthFailed: return UnlockStatus::WrongPasswordOrDamaged;
      case Result::OutOfMemory: return UnlockStatus::OutOfMemory;
      default: return UnlockStatus::Failed;
    }
  };
  try {
    CryptoPP::SecByteBlock material;
    // Hardware-key path: the password and salt give a seed, the seed and salt give the device's
    // challenge, and seed, response and salt are combined into the material. A missing response
    // source, or one that returns false, gives DeviceFailed.
    if (header.deviceKind == cryptolayer::kDeviceScheme) {
      CryptoPP::SecByteBlock seed, challenge, response;
      const Result derived = cryptolayer::DeriveDeviceSeed(passwordUtf8, params, header.salt, seed);
      if (derived != Result::Ok) return fromResult(derived);
      if (!cryptolayer::DeviceChallenge(seed, header.salt, challenge)) return UnlockStatus::Failed;
      if (!device || !device(challenge, response)) return UnlockStatus::DeviceFailed;
      const Result combined = cryptolayer::detail::CombineMaterial(seed, response, header.salt, material);
      if (combined != Result::Ok) return fromResult(combined);
    } else {
      // The password-only key, as DeriveKey makes it (without the in-memory protection,
      // which only the program's own process can undo).
      const Result derived = cryptolayer::detail::Argon2id64(
          {passwordUtf8.data(), passwordUtf8.size()}, params.memoryKiB, params.passes, params.lanes,
          header.salt, {}, material);
      if (derived != Result::Ok) return fromResult(derived);
    }
    // An authentication failure in either layer maps to WrongPasswordOrDamaged.
    return fromResult(cryptolayer::detail::OpenDocument(located.document, header, material.data(), document));
  } catch (const std::bad_alloc&) {
    document = cryptolayer::Document{};
    return UnlockStatus::OutOfMemory;
  } catch (...) {
    document = cryptolayer::Document{};
    return UnlockStatus::Failed;
  }
}

}  // namespace reader
