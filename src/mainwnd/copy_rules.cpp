/*
 * Tests a path's last four characters against ".txt", folding only ASCII capitals, so "A.TxT"
 * passes.
 */
#include "mainwnd/copy_rules.h"

namespace mainwnd {

bool ExportsUnencrypted(std::basic_string_view<TextChar> path) {
  constexpr char kSuffix[] = ".txt";
  if (path.size() < 4) return false;
  const auto tail = path.substr(path.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) {
    TextChar c = tail[i];
    // Letters outside A to Z, accented ones included, are compared unchanged.
    if (c >= u'A' && c <= u'Z') c = static_cast<TextChar>(c - u'A' + u'a');
    if (c != static_cast<TextChar>(kSuffix[i])) return false;
  }
  return true;
}

}  // namespace mainwnd
