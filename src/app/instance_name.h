// The name of the object that marks the process working on a document. Pure: no windows.h.
#pragma once

#include <string>
#include <string_view>

namespace app {

inline constexpr char kInstancePrefix[] = "Local\\Tessary-";

// kInstancePrefix followed by the SHA-256 of the path's UTF-16LE code units (two bytes each,
// no terminator) as 64 lower-case hexadecimal digits. The caller passes the canonical path
// already upper-cased, so that every spelling of one file meets at one name.
std::string InstanceNameOf(std::u16string_view canonicalUpperPath);

}  // namespace app
