#include "mainwnd/doc_io.h"

#include <windows.h>

#include "app/image_path.h"
#include "bars/status_bar.h"
#include "crypto/locked_document.h"
#include "mainwnd/input_rules.h"
#include "mainwnd/state.h"
#include "storage/save.h"

namespace mainwnd {

bool TextToUtf8(const WipedText& text, CryptoPP::SecByteBlock& utf8) {
  utf8.CleanNew(0);
  if (text.empty()) return true;
  if (text.size() >= kMaxTextUnits) return false;
  const int units = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  utf8.CleanNew(static_cast<std::size_t>(needed));
  const int written = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), units, reinterpret_cast<char*>(utf8.data()),
                                            needed, nullptr, nullptr);
  if (written != needed) {
    utf8.CleanNew(0);
    return false;
  }
  return true;
}

cryptolayer::Document SettingsDocument() {
  const WindowState& s = State();
  cryptolayer::Document document;
  if (s.recordedSize.width > 0 && s.recordedSize.height > 0) {
    document.windowWidth = static_cast<std::uint32_t>(s.recordedSize.width);
    document.windowHeight = static_cast<std::uint32_t>(s.recordedSize.height);
  }
  document.fontSize = static_cast<std::uint32_t>(s.settings.fontSize);
  document.fontName = s.settings.fontFace;
  document.lockMinutes = static_cast<std::uint32_t>(s.settings.lockMinutes);
  document.hideFromCapture = s.settings.hideFromCapture ? 1 : 0;
  document.language = s.settings.language;
  return document;
}

cryptolayer::Result EncryptText(const WipedText& text, const cryptolayer::Key& key, std::vector<std::uint8_t>& out) {
  out.clear();
  cryptolayer::Document document = SettingsDocument();
  if (!TextToUtf8(text, document.text)) return cryptolayer::Result::Internal;
  const cryptolayer::Result result = cryptolayer::Encrypt(key, document, out);
  document.text.CleanNew(0);
  return result;
}

storage::SaveResult WriteWithFeedback(const std::wstring& target, const std::vector<std::uint8_t>& bytes,
                                      bool makeBackup) {
  // Restores cursor and status text however the write ends.
  struct Feedback {
    HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    Feedback() { bars::SetBusyText("lista.uklada_se"); }
    ~Feedback() {
      bars::SetBusyText("");
      ::SetCursor(previous);
    }
  } feedback;
  return storage::WriteDocument(app::ImagePath(), target, bytes, makeBackup);
}

bool InsertAtCursor(const WipedText& text) {
  WindowState& s = State();
  if (s.editor == nullptr) return false;
  s.insertRejected = false;
  // Without the edit control's own undo, which would keep a copy of the replaced text that
  // nothing wipes; the program's undo history takes the change.
  OwnCallScope own;
  ::SendMessageW(s.editor, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.data()));
  ::SendMessageW(s.editor, EM_SCROLLCARET, 0, 0);
  return !s.insertRejected;
}

bool WindowUsable() {
  const WindowState& s = State();
  return s.main != nullptr && ::IsWindow(s.main) && !s.closing;
}

}  // namespace mainwnd
