/*
 * Converts editor text between UTF-16 and UTF-8, packs the current window settings together with
 * that text into a document for encryption, and writes the locked bytes while showing busy
 * feedback. Text lives only in SecByteBlock or WipedText buffers, and EncryptCurrent wipes both
 * the caller's block and its own once encryption ends. The save path is ToUtf8, then
 * EncryptCurrent, then WriteWithFeedback.
 */
#include "mainwnd/doc_io.h"

#include <windows.h>

#include "app/image_path.h"
#include "bars/status_bar.h"
#include "crypto/locked_document.h"
#include "mainwnd/line_ends.h"
#include "mainwnd/state.h"
#include "storage/save.h"

namespace mainwnd {

namespace {

// The wait cursor and the busy text for as long as it lives.
class BusyFeedback {
 public:
  // The cursor being replaced is kept so the destructor can restore it. Copying is deleted so that
  // only one object ever restores it and clears the busy text.
  explicit BusyFeedback(const char* key) : previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {
    bars::SetBusyText(key);
  }
  ~BusyFeedback() {
    bars::SetBusyText("");
    ::SetCursor(previous_);
  }
  BusyFeedback(const BusyFeedback&) = delete;
  BusyFeedback& operator=(const BusyFeedback&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

// Measures with a null buffer first, then converts into a block of exactly that size. The block is
// emptied up front, so a false return never leaves an earlier text in it. For "é" (one unit),
// needed is 2.
bool ToUtf8(const TextChar* text, std::size_t length, CryptoPP::SecByteBlock& utf8) {
  utf8.CleanNew(0);
  if (length == 0) return true;
  // The limit keeps the length within the int that WideCharToMultiByte takes.
  if (length >= kMaxConvertUnits) return false;
  const int units = static_cast<int>(length);
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  utf8.CleanNew(static_cast<std::size_t>(needed));
  const int written = ::WideCharToMultiByte(CP_UTF8, 0, text, units, reinterpret_cast<char*>(utf8.data()), needed,
                                            nullptr, nullptr);
  if (written <= 0) {
    utf8.CleanNew(0);
    return false;
  }
  // Trims the block to the bytes actually written.
  utf8.resize(static_cast<std::size_t>(written));
  return true;
}

WipedText FromUtf8WithCrLf(const std::uint8_t* utf8, std::size_t size) {
  if (size == 0) return WipedText();
  // Sizes beyond int range are treated as an allocation failure, because MultiByteToWideChar takes
  // an int length.
  if (size > 0x7FFFFFFF) throw std::bad_alloc();
  const char* bytes = reinterpret_cast<const char*>(utf8);
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
  // A measured count of zero or less gives an empty text rather than an error.
  if (units <= 0) return WipedText();
  WipedText wide(static_cast<std::size_t>(units));
  const int written = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), wide.data(), units);
  wide.Truncate(static_cast<std::size_t>(written > 0 ? written : 0));
  return ToCrLfLineEnds(wide.data(), wide.size());
}

cryptolayer::Result EncryptCurrent(const cryptolayer::Key& key, CryptoPP::SecByteBlock& utf8,
                                   std::vector<std::uint8_t>& locked) {
  const WindowState& s = State();
  cryptolayer::Document document;
  // The swap moves the bytes into the document without copying; `utf8` is then left as an empty
  // block.
  document.text.swap(utf8);
  utf8.CleanNew(0);
  // The window size is recorded only when both sides are positive; otherwise the document keeps
  // its defaults.
  if (s.recordedSize.width > 0 && s.recordedSize.height > 0) {
    document.windowWidth = static_cast<std::uint32_t>(s.recordedSize.width);
    document.windowHeight = static_cast<std::uint32_t>(s.recordedSize.height);
  }
  document.fontSize = static_cast<std::uint32_t>(s.settings.fontSize);
  document.fontName = s.settings.fontFace;
  document.lockMinutes = static_cast<std::uint32_t>(s.settings.lockMinutes);
  document.hideFromCapture = s.settings.hideFromCapture ? 1 : 0;
  document.language = s.settings.language;
  const cryptolayer::Result result = cryptolayer::Encrypt(key, document, locked);
  // The text is wiped after encryption, whatever the result.
  document.text.CleanNew(0);
  return result;
}

storage::SaveResult WriteWithFeedback(const std::wstring& target, const std::vector<std::uint8_t>& locked,
                                      bool makeBackup) {
  BusyFeedback feedback("lista.uklada_se");
  return storage::WriteDocument(app::ImagePath(), target, locked, makeBackup);
}

}  // namespace mainwnd
