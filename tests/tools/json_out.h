// Tiny JSON writing for the test helpers: UTF-16 strings escaped to ASCII, UTF-8 strings as they are.
#pragma once

#include <cstdio>
#include <string>

#include "base/json_text.h"

namespace testtools {

inline std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out + "\"";
}

using base::JsonStringUtf8;

}  // namespace testtools
