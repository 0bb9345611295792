/*
 * Checks the resource lookup against images made by pe_builder. FindDocumentResource and
 * FindResource must find resources by name or by id in both PE32 and PE32+ images and return the
 * file span of the chosen data. FindDocumentResource must also tell NotFound, NotProgram and
 * Damaged apart on mutated files, and when an image is cut short or has bytes overwritten, any
 * Found span must lie inside the bytes. LocateDocument's FileKind is checked for empty, foreign
 * and bare content.
 */
#include "reader/pe_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pe_builder.h"
#include "reader/document_file.h"

namespace {

using petest::Id;
using petest::Named;
using reader::PeStatus;
using reader::ResourceName;
using reader::ResourceSpan;

std::vector<std::uint8_t> Bytes(const char* text) { return {text, text + std::strlen(text)}; }

// A program-like image: the document resource, two RT_RCDATA resources (by id and by name).
std::vector<std::uint8_t> Program(bool plus, std::vector<std::uint8_t> document = Bytes("document bytes")) {
  // The named type comes first, as the builder's root counts need; language 0 is neutral, and LOGO
  // lists 0x409 ahead of it so the lookup's choice shows.
  return petest::Image({{Named(u"PAYLOAD"), Named(u"CONTENT"), {{0, document}}},
                        {Id(reader::kRtRcdata), Id(101), {{0, Bytes("word list")}}},
                        {Id(3), Named(u"LOGO"), {{0x409, Bytes("english")}, {0, Bytes("neutral")}}}},
                       plus);
}

// Used only after a Found result, so the span is taken as lying inside the file.
std::string At(const std::vector<std::uint8_t>& file, const ResourceSpan& span) {
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(span.offset),
                     file.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
}

TEST(PeResources, FindsResourcesByNameAndIdInBothImageKinds) {
  // false builds PE32 and true builds PE32+; streaming plus labels the failing pass.
  for (bool plus : {false, true}) {
    const auto file = Program(plus);
    ResourceSpan span;
    // Program stores the document under type PAYLOAD, name CONTENT.
    ASSERT_EQ(reader::FindDocumentResource(file, span), PeStatus::Found) << plus;
    EXPECT_EQ(At(file, span), "document bytes");
    // Names compare without ASCII case, as the loader's do.
    ASSERT_EQ(reader::FindResource(file, ResourceName::Name(u"payload"), ResourceName::Name(u"Content"), span),
              PeStatus::Found);
    ASSERT_EQ(reader::FindResource(file, ResourceName::Id(reader::kRtRcdata), ResourceName::Id(101), span),
              PeStatus::Found);
    EXPECT_EQ(At(file, span), "word list");
    // The neutral language wins over the one listed first.
    ASSERT_EQ(reader::FindResource(file, ResourceName::Id(3), ResourceName::Name(u"LOGO"), span), PeStatus::Found);
    EXPECT_EQ(At(file, span), "neutral");
    // An id is not a name, and a missing name or type is not found.
    EXPECT_EQ(reader::FindResource(file, ResourceName::Id(reader::kRtRcdata), ResourceName::Name(u"101"), span),
              PeStatus::NotFound);
    EXPECT_EQ(reader::FindResource(file, ResourceName::Id(reader::kRtRcdata), ResourceName::Id(102), span),
              PeStatus::NotFound);
    EXPECT_EQ(reader::FindResource(file, ResourceName::Id(4), ResourceName::Id(101), span), PeStatus::NotFound);
  }
}

TEST(PeResources, TellsNoDocumentDamageAndOtherFilesApart) {
  const auto good = Program(true);
  auto withoutDocument = petest::Image({{Id(reader::kRtRcdata), Id(101), {{0, Bytes("word list")}}}});
  auto noResources = good;
  // These offsets fit good's PE32+ layout: optional header at kPe + 24, data directories 112 bytes
  // on, resource entry at +16; a zero RVA and size must read as no resources, not damage.
  petest::Put32(noResources, petest::kPe + 24 + 112 + 16, 0);
  petest::Put32(noResources, petest::kPe + 24 + 112 + 20, 0);
  auto dosProgram = good;
  dosProgram[petest::kPe] = 'N';
  auto headerBeyondEnd = good;
  // The pointer at 0x3C now lands far past the end of the file.
  petest::Put32(headerBeyondEnd, 0x3C, 0x7FFFFFF0);
  auto badMagic = good;
  // Neither of the two optional header magics the builder writes, 0x10B and 0x20B.
  petest::Put16(badMagic, petest::kPe + 24, 0x107);
  auto directoryOutside = good;
  // 0x9000 is outside .rsrc, which starts at 0x1000 and spans only the section's size.
  petest::Put32(directoryOutside, petest::kPe + 24 + 112 + 16, 0x9000);
  auto manySections = good;
  // 65535 section entries of 40 bytes reach far past the file.
  petest::Put16(manySections, petest::kPe + 6, 0xFFFF);
  auto entryCountTooBig = good;
  // The root's id-entry count at section offset 14 now claims 65535 entries of 8 bytes each.
  petest::Put16(entryCountTooBig, petest::kSectionFile + 14, 0xFFFF);
  auto dataOutside = good;
  // The document's data entry comes first after its three directories (40 + 24 + 24 bytes).
  petest::Put32(dataOutside, petest::kSectionFile + 88 + 4, 0x00100000);  // a megabyte long
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    PeStatus expected;
  } cases[] = {
      {"program without document", withoutDocument, PeStatus::NotFound},
      {"program without resources", noResources, PeStatus::NotFound},
      {"empty file", {}, PeStatus::NotProgram},
      {"text file", Bytes("just some text that is long enough to be more than a DOS header's 64 bytes...."),
       PeStatus::NotProgram},
      {"DOS program", dosProgram, PeStatus::NotProgram},
      {"PE header beyond the end", headerBeyondEnd, PeStatus::Damaged},
      {"unknown optional header", badMagic, PeStatus::Damaged},
      {"resource directory outside every section", directoryOutside, PeStatus::Damaged},
      {"section table beyond the end", manySections, PeStatus::Damaged},
      {"directory entries beyond the section", entryCountTooBig, PeStatus::Damaged},
      {"document data beyond the section", dataOutside, PeStatus::Damaged},
  };
  for (const Case& c : cases) {
    ResourceSpan span;
    EXPECT_EQ(reader::FindDocumentResource(c.file, span), c.expected) << c.what;
  }
}

// Whatever is cut off or overwritten, the answer is one of the four and a found resource
// lies inside the file.
TEST(PeResources, EveryCutAndEveryOverwrittenHeaderByteStaysInsideTheFile) {
  const auto good = Program(false);
  // Every prefix from the empty file up to one byte short; statuses other than Found are accepted,
  // only a Found span is checked.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    ResourceSpan span;
    const PeStatus status = reader::FindDocumentResource(cut, span);
    if (status == PeStatus::Found) {
      ASSERT_LE(span.offset + span.size, cut.size()) << size;
    }
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    // Every byte, section included, takes each of the four values in turn, one lookup per value.
    for (std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      auto bytes = good;
      bytes[at] = value;
      ResourceSpan span;
      if (reader::FindDocumentResource(bytes, span) == PeStatus::Found) {
        ASSERT_LE(span.offset + span.size, bytes.size()) << at;
      }
    }
  }
}

TEST(LocateDocument, ClassifiesWhatAProgramCopyHolds) {
  // kMinLockedSize bytes that begin with kMagic and are zero after it.
  std::vector<std::uint8_t> header(cryptolayer::kMinLockedSize, 0);
  std::copy(cryptolayer::kMagic.begin(), cryptolayer::kMagic.end(), header.begin());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    reader::FileKind expected;
  } cases[] = {
      {"empty document resource", Program(true, {}), reader::FileKind::NoDocument},
      {"foreign resource", Program(true, Bytes("PK\x03\x04 a zip")), reader::FileKind::Damaged},
      {"magic without a valid header", Program(true, header), reader::FileKind::Damaged},
      {"bare damaged document", header, reader::FileKind::Damaged},
      {"plain text", Bytes("hello"), reader::FileKind::NotProgram},
  };
  // Expected: an empty document resource means no document, while foreign bytes and a magic with
  // zeros after it mean damage; a bare file starting with the magic is also judged damaged rather
  // than not a program.
  for (const Case& c : cases) {
    EXPECT_EQ(reader::LocateDocument(c.file).kind, c.expected) << c.what;
  }
}

}  // namespace
