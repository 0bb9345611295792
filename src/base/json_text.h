#pragma once
// JSON string literals for the tools' one-line reports.
#include <cstdio>
#include <string>

namespace base {

// For text that is UTF-8 already: only quotes, backslashes and control characters are escaped.
inline std::string JsonStringUtf8(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace base
