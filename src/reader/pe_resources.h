// Resources of a Windows program file read straight from its bytes: the PE32/PE32+
// headers, the section table and the three-level resource directory. Pure (no windows.h):
// the reader uses it on any system, and every offset and size is checked against the
// file before it is followed, so any file may be handed to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace reader {

// A resource type or name: a 16-bit id or a string (compared without regard to ASCII case,
// as the Windows loader does).
struct ResourceName {
  bool byName = false;
  std::uint16_t id = 0;
  std::u16string name;

  static ResourceName Id(std::uint16_t id) { return {false, id, {}}; }
  static ResourceName Name(std::u16string_view name) { return {true, 0, std::u16string(name)}; }
};

inline constexpr std::uint16_t kRtRcdata = 10;

// Where the program keeps its document: type "PAYLOAD", name "CONTENT", language neutral
// (the names storage::ReadPayload looks up and the save writes).
inline constexpr std::u16string_view kDocumentType = u"PAYLOAD";
inline constexpr std::u16string_view kDocumentName = u"CONTENT";

enum class PeStatus {
  Found,       // the resource is there; `offset` and `size` lie inside the file
  NotFound,    // a sound program file without that resource
  Damaged,     // a program file whose headers or resource directory do not hold together
  NotProgram,  // no PE image at all
};

struct ResourceSpan {
  std::size_t offset = 0;  // in the file
  std::size_t size = 0;
  std::uint16_t language = 0;
};

// Finds a resource of `type` and `name`. Of its languages the neutral one (0) is taken
// when present, else the first listed, as FindResource does for a neutral request.
PeStatus FindResource(std::span<const std::uint8_t> file, const ResourceName& type, const ResourceName& name,
                      ResourceSpan& found);

// The document resource of a copy of the program.
PeStatus FindDocumentResource(std::span<const std::uint8_t> file, ResourceSpan& found);

}  // namespace reader
