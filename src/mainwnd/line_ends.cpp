#include "mainwnd/line_ends.h"

namespace mainwnd {

namespace {
constexpr TextChar kNulStandIn = 0xFFFD;  // the replacement character
}  // namespace

std::size_t BoundedLength(const TextChar* text, std::size_t maxUnits) {
  std::size_t n = 0;
  while (n < maxUnits && text[n] != 0) ++n;
  return n;
}

WipedText ToCrLfLineEnds(const TextChar* text, std::size_t length) {
  // First count, so the result is allocated once and no partial copy is left behind.
  std::size_t needed = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < length && text[i + 1] == u'\n') ++i;
      needed += 2;
    } else if (text[i] == u'\n') {
      needed += 2;
    } else {
      ++needed;
    }
  }
  WipedText out(needed);
  TextChar* o = out.data();
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      if (text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n') ++i;
      *o++ = u'\r';
      *o++ = u'\n';
    } else {
      *o++ = text[i] == 0 ? kNulStandIn : text[i];
    }
  }
  return out;
}

}  // namespace mainwnd
