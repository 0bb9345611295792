#include "mainwnd/file_dialogs.h"

#include <shobjidl.h>

#include "base/unique_handle.h"

namespace mainwnd {
namespace {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct CoTaskString {
  PWSTR text = nullptr;
  ~CoTaskString() { ::CoTaskMemFree(text); }
};

std::wstring Run(HWND owner, const FileDialogTexts& texts, bool save) {
  ComPtr<IFileDialog> dialog;
  const HRESULT created =
      save ? ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(dialog.out()))
           : ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(dialog.out()));
  if (FAILED(created) || !dialog) return {};
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options))) return {};
  options |= FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_DONTADDTORECENT;
  options |= save ? FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN : FOS_FILEMUSTEXIST;
  if (FAILED(dialog->SetOptions(options))) return {};
  dialog->SetTitle(texts.title.c_str());
  dialog->SetOkButtonLabel(texts.okLabel.c_str());
  const COMDLG_FILTERSPEC type = {texts.typeName.c_str(), texts.typePattern.c_str()};
  dialog->SetFileTypes(1, &type);
  dialog->SetFileTypeIndex(1);
  if (!texts.defaultExtension.empty()) dialog->SetDefaultExtension(texts.defaultExtension.c_str());
  if (!texts.fileName.empty()) dialog->SetFileName(texts.fileName.c_str());
  if (!texts.folder.empty()) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(::SHCreateItemFromParsingName(texts.folder.c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(folder.out()))) &&
        folder) {
      dialog->SetFolder(folder.operator->());
    }
  }
  if (FAILED(dialog->Show(owner))) return {};
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out())) || !item) return {};
  CoTaskString path;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path.text)) || path.text == nullptr) return {};
  return path.text;
}

}  // namespace

std::wstring AskSavePath(HWND owner, const FileDialogTexts& texts) { return Run(owner, texts, true); }
std::wstring AskOpenPath(HWND owner, const FileDialogTexts& texts) { return Run(owner, texts, false); }

}  // namespace mainwnd
