/*
 * Sorts the bytes of a document resource into a kind, checking in order the read result,
 * emptiness, the magic and then the header; the start-up variant reports a seemingly absent
 * document as damage.
 */
#include "storage/payload_kind.h"

#include "crypto/header.h"

namespace storage {

PayloadKind ClassifyPayload(bool readOk, std::span<const std::uint8_t> bytes) {
  if (!readOk) return PayloadKind::Damaged;
  if (bytes.empty()) return PayloadKind::None;
  if (!cryptolayer::LooksLocked(bytes)) return PayloadKind::Foreign;
  cryptolayer::Header header;
  switch (cryptolayer::ParseHeader(bytes, header)) {
    case cryptolayer::Result::Ok:
      return PayloadKind::Locked;
    case cryptolayer::Result::OldDeviceKind:
      return PayloadKind::OldDeviceKind;
    default:
      return PayloadKind::Damaged;
  }
}

PayloadKind ClassifyOwnPayload(bool readOk, std::span<const std::uint8_t> bytes, bool ownResourcesFound) {
  const PayloadKind kind = ClassifyPayload(readOk, bytes);
  // An empty read counts as damage only when the own resources were missing too.
  if (kind == PayloadKind::None && !ownResourcesFound) return PayloadKind::Damaged;
  return kind;
}

}  // namespace storage
