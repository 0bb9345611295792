// libFuzzer: any plaintext either fails to unpack, leaving nothing, or unpacks into a
// document that packs and unpacks again to the same fields.
#include <cstdlib>
#include <cstring>

#include "crypto/document.h"

namespace {

bool Same(const cryptolayer::Document& a, const cryptolayer::Document& b) {
  return a.text.size() == b.text.size() &&
         (a.text.empty() || std::memcmp(a.text.data(), b.text.data(), a.text.size()) == 0) &&
         a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight &&
         a.fontSize == b.fontSize && a.fontName == b.fontName && a.lockMinutes == b.lockMinutes &&
         a.hideFromCapture == b.hideFromCapture && a.language == b.language;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cryptolayer::Document document;
  if (!cryptolayer::Unpack(data, size, document)) {
    if (!Same(document, cryptolayer::Document{})) std::abort();
    return 0;
  }
  CryptoPP::SecByteBlock packed;
  if (!cryptolayer::Pack(document, packed)) std::abort();
  if (packed.size() % cryptolayer::kPadBlock != 0 || packed.empty()) std::abort();
  cryptolayer::Document again;
  if (!cryptolayer::Unpack(packed.data(), packed.size(), again) || !Same(document, again)) std::abort();
  return 0;
}
