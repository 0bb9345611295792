// Writing UTF-16 text as JSON strings for the end-to-end tests' helpers.
#pragma once

#include <cstdio>
#include <string>

inline std::string JsonString(const wchar_t* text, size_t length) {
  std::string out = "\"";
  char escape[8];
  for (size_t i = 0; i < length; ++i) {
    const unsigned c = static_cast<unsigned short>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    }
  }
  return out + "\"";
}

// The length comes from size(), so embedded zero units are escaped instead of ending the string.
inline std::string JsonString(const std::wstring& text) { return JsonString(text.c_str(), text.size()); }
