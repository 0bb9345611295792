/*
 * Checks how raw resource bytes are sorted into payload kinds before any password prompt. Each
 * input is a header written by the crypto layer's own writer, followed by filler bytes. The first
 * test covers read failure, empty input, device kinds, version and truncation. The second adds
 * whether the program's other resources were found, which turns an absent document into damage.
 */
#include <gtest/gtest.h>

#include <vector>

#include "crypto/header.h"
#include "storage/payload_kind.h"

namespace {

using storage::PayloadKind;

// The defaults give a well-formed locked document: device kind 0, four lanes and 4128 body bytes
// of 0x77 after the header.
std::vector<std::uint8_t> Locked(std::uint8_t device = 0, std::uint8_t lanes = 4, std::size_t body = 4128) {
  cryptolayer::Header h;
  h.memoryKiB = 262144;
  h.passes = 3;
  h.lanes = lanes;
  h.deviceKind = device;
  std::vector<std::uint8_t> bytes(cryptolayer::kHeaderSize + body, 0x77);
  cryptolayer::detail::WriteHeader(h, bytes.data());
  return bytes;
}

TEST(ClassifyPayload, DecidesBeforeAnyPasswordIsAsked) {
  struct Case {
    const char* what;
    bool readOk;
    std::vector<std::uint8_t> bytes;
    PayloadKind want;
  };
  auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
    b.resize(n);
    return b;
  };
  auto versioned = [](std::uint8_t version) {
    auto b = Locked();
    // Overwrites byte 8 of an otherwise valid header; the cases below show that a value of 2 there
    // is classified as Damaged.
    b[8] = version;
    return b;
  };
  // A read failure gives Damaged whatever was read. The first eight bytes decide Foreign against
  // Damaged: cut to eight they already claim to be a document, so the short header is damage,
  // while seven bytes count as another program's data. Device kind 1 becomes Damaged once lanes is
  // 0.
  const Case cases[] = {
      {"no resource or an empty one", true, {}, PayloadKind::None},
      {"reading failed", false, {}, PayloadKind::Damaged},
      {"reading failed after some bytes", false, Locked(), PayloadKind::Damaged},
      {"a locked document", true, Locked(), PayloadKind::Locked},
      {"hardware-key document", true, Locked(2), PayloadKind::Locked},
      {"older hardware-key kind", true, Locked(1), PayloadKind::OldDeviceKind},
      {"older kind, lanes out of bounds", true, Locked(1, 0), PayloadKind::Damaged},
      {"unknown device kind", true, Locked(3), PayloadKind::Damaged},
      {"version 2", true, versioned(2), PayloadKind::Damaged},
      {"cut to 118 bytes", true, cut(Locked(), 118), PayloadKind::Damaged},
      {"only the magic", true, cut(Locked(), 8), PayloadKind::Damaged},
      {"seven bytes of the magic", true, cut(Locked(), 7), PayloadKind::Foreign},
      {"an executable", true, {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0}, PayloadKind::Foreign},
      {"one zero byte", true, {0}, PayloadKind::Foreign},
  };
  for (const Case& c : cases) EXPECT_EQ(storage::ClassifyPayload(c.readOk, c.bytes), c.want) << c.what;
}

// At start the document is the program's own: when the same resource table does not show
// the program's word list or catalogs either, an absent document is damage that hides it,
// and opening an empty editor would let the first save throw the ciphertext away.
TEST(ClassifyOwnPayload, TreatsAHiddenDocumentInADamagedTableAsDamage) {
  struct Case {
    const char* what;
    bool readOk;
    std::vector<std::uint8_t> bytes;
    bool ownFound;
    PayloadKind want;
  };
  // ownFound only matters when nothing was found; any header classifies as it would alone, and a
  // failed read stays Damaged.
  const Case cases[] = {
      {"fresh program, table sound", true, {}, true, PayloadKind::None},
      {"nothing found, own resources missing too", true, {}, false, PayloadKind::Damaged},
      {"locked document, own resources missing", true, Locked(), false, PayloadKind::Locked},
      {"locked document, table sound", true, Locked(), true, PayloadKind::Locked},
      {"older kind, own resources missing", true, Locked(1), false, PayloadKind::OldDeviceKind},
      {"reading failed", false, {}, true, PayloadKind::Damaged},
      {"foreign bytes", true, {'M', 'Z'}, true, PayloadKind::Foreign},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storage::ClassifyOwnPayload(c.readOk, c.bytes, c.ownFound), c.want) << c.what;
  }
}

}  // namespace
