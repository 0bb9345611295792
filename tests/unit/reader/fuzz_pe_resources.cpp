// The resource reader and the document classification over arbitrary files.
#include <cstdint>
#include <cstdlib>

#include "reader/document_file.h"
#include "reader/pe_resources.h"

// Any span reported as found must lie inside the input; testing the size against size minus
// offset, after the offset is known to be in range, avoids overflowing offset plus size. A
// nonempty located document must point into the same buffer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  reader::ResourceSpan span;
  const reader::PeStatus status = reader::FindDocumentResource(file, span);
  if (status == reader::PeStatus::Found && (span.offset > size || span.size > size - span.offset)) std::abort();
  if (reader::FindResource(file, reader::ResourceName::Id(reader::kRtRcdata), reader::ResourceName::Id(101), span) ==
          reader::PeStatus::Found &&
      (span.offset > size || span.size > size - span.offset)) {
    std::abort();
  }
  const reader::Located located = reader::LocateDocument(file);
  if (!located.document.empty() &&
      (located.document.data() < data || located.document.data() + located.document.size() > data + size)) {
    std::abort();
  }
  return 0;
}
