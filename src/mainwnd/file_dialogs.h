// The Windows file dialogs of the document commands.
#pragma once

#include <windows.h>

#include <string>

namespace mainwnd {

struct FileDialogTexts {
  std::wstring title;
  std::wstring okLabel;
  std::wstring typeName;     // one file type: its name and pattern
  std::wstring typePattern;
  std::wstring defaultExtension;  // empty: none
  std::wstring fileName;          // empty: none
  std::wstring folder;            // empty: the dialog's own choice
};

// IFileSaveDialog (save) or IFileOpenDialog owned by `owner`; the file-system path of the
// chosen item, or empty when cancelled or the dialog could not be shown.
std::wstring AskSavePath(HWND owner, const FileDialogTexts& texts);
std::wstring AskOpenPath(HWND owner, const FileDialogTexts& texts);

}  // namespace mainwnd
