// The editor run mode: one document session. The executable that was started is the
// document; this process claims it, opens it, runs the main window and, when the window has
// ended, starts the clean-up of the previous executable or the program again after a lock.
#include "app/session.h"

#include <windows.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/image_path.h"
#include "app/instance_name.h"
#include "base/unique_handle.h"
#include "crypto/document.h"
#include "crypto/key.h"
#include "i18n/i18n.h"
#include "mainwnd/doc_io.h"
#include "mainwnd/main_window.h"
#include "msg/message_box.h"
#include "picosetup/prompt.h"
#include "pwd/keyflow.h"
#include "storage/payload.h"
#include "storage/paths.h"
#include "storage/save.h"
#include "ui/theme.h"

namespace app {

namespace {

void ShowError(const std::wstring& text) { msg::ShowOk(nullptr, msg::Kind::Error, text); }

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The damaged-document message, with the way back to the previous copy when there is one.
void ShowDamaged(const std::wstring& path) {
  std::wstring text = i18n::Tr("hlaska.poskozeny_soubor", {{"cesta", i18n::Isolate(path)}});
  const std::wstring backup = path + L".bak";
  if (FileExists(backup)) {
    text += L"\n\n";
    text += i18n::Tr("hlaska.doplnek_bak", {{"cesta_bak", i18n::Isolate(backup)},
                                             {"jmeno_souboru", i18n::Isolate(storage::FileName(path))}});
  }
  ShowError(text);
}

// The settings that travel with the document, as the main window starts with them.
void ApplySettings(const cryptolayer::Document& document, mainwnd::StartInfo& start) {
  if (document.fontSize) start.fontSize = static_cast<int>(*document.fontSize);
  if (document.fontName && !document.fontName->empty()) start.fontFace = *document.fontName;
  if (document.lockMinutes) start.lockMinutes = static_cast<int>(*document.lockMinutes);
  if (document.hideFromCapture) start.hideFromCapture = *document.hideFromCapture != 0;
  start.language = document.language;
  if (document.windowWidth && document.windowHeight) {
    start.windowSizeKnown = true;
    start.windowWidth = static_cast<int>(*document.windowWidth);
    start.windowHeight = static_cast<int>(*document.windowHeight);
  }
}

keyflow::Mode StartMode(const std::wstring& name) {
  keyflow::Mode mode;
  mode.useProgressWindow = true;
  mode.progressTitle = i18n::Tr("odemykani.nadpis", {{"nazev", i18n::Isolate(name)}});
  mode.progressText = i18n::Tr("odemykani.text");
  return mode;
}

// Unlocks the document into the start record. False: cancelled (the flow has said what it
// had to say).
bool Unlock(const std::vector<std::uint8_t>& bytes, mainwnd::StartInfo& start) {
  cryptolayer::Key key;
  cryptolayer::Document document;
  if (!keyflow::Unlock(StartMode(start.documentName), pwd::UnlockPurpose::Start, start.documentName, bytes, key,
                       document)) {
    return false;
  }
  // The document opens: a backup left by a session that ended with Windows is not needed.
  storage::DeleteBackup(start.path);
  start.hasPassword = true;
  ApplySettings(document, start);
  // The document's language, or the system's; fonts chosen for the old one are made again.
  if (i18n::SetLanguage(document.language)) theme::Refresh();
  start.key = std::move(key);
  {
    mainwnd::WipedText text = mainwnd::FromUtf8WithCrLf(document.text.data(), document.text.size());
    document.text.CleanNew(0);
    start.text.CleanNew(text.size());
    if (!text.empty()) std::copy(text.data(), text.data() + text.size(), start.text.data());
  }
  return true;
}

bool StartProcess(const std::wstring& application, std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

StartResult OpenGuarded(const std::wstring& documentPath, int showCommand, mainwnd::StartInfo& start) {
  start.path = documentPath;
  start.documentName = storage::DisplayName(storage::FileName(documentPath));
  start.showCommand = showCommand;

  std::vector<std::uint8_t> bytes;
  switch (storage::ReadStartPayload(::GetModuleHandleW(nullptr), bytes)) {
    case storage::PayloadKind::None:
      storage::DeleteBackup(documentPath);
      break;
    case storage::PayloadKind::OldDeviceKind:
      ShowError(i18n::Tr("hlaska.stary_dokument_pico", {{"cesta", i18n::Isolate(documentPath)}}));
      return StartResult::Stop;
    case storage::PayloadKind::Damaged:
    case storage::PayloadKind::Foreign:
      // The backup stays: it may be the only good copy.
      ShowDamaged(documentPath);
      return StartResult::Stop;
    case storage::PayloadKind::Locked:
      if (!Unlock(bytes, start)) return StartResult::Stop;
      break;
  }
  if (mainwnd::Create(start)) return StartResult::Run;
  return start.textNotLoaded ? StartResult::Internal : StartResult::NoWindow;
}

}  // namespace

std::wstring InstanceName(const std::wstring& documentPath) {
  std::wstring canonical = storage::FinalPath(documentPath);
  if (canonical.empty()) canonical = documentPath;
  if (!canonical.empty()) ::CharUpperBuffW(canonical.data(), static_cast<DWORD>(canonical.size()));
  const std::string name = InstanceNameOf(std::u16string(canonical.begin(), canonical.end()));
  return std::wstring(name.begin(), name.end());
}

bool ClaimInstance(const std::wstring& documentPath) {
  const std::wstring name = InstanceName(documentPath);
  HANDLE created = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, name.c_str());
  // Without the object there is no single-instance protection, but the document still opens.
  if (created == nullptr) return true;
  const bool exists = ::GetLastError() == ERROR_ALREADY_EXISTS;
  base::UniqueKernel mapping(created);
  if (exists) {
    void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 8);
    if (view == nullptr) return true;
    const ULONGLONG value = *static_cast<volatile ULONGLONG*>(view);
    ::UnmapViewOfFile(view);
    // 0: the other process is still starting (at its unlock dialog, say); it ends silently too.
    if (HWND other = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value))) {
      if (::IsIconic(other)) ::ShowWindow(other, SW_RESTORE);
      ::SetForegroundWindow(other);
    }
    return false;
  }
  void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 8);
  if (view == nullptr) return true;
  mainwnd::SetInstanceSlot(mapping.release(), view);
  return true;
}

StartResult OpenAtStart(const std::wstring& documentPath, int showCommand) {
  // The record wipes its text and key when it goes, on every path.
  mainwnd::StartInfo start;
  return OpenGuarded(documentPath, showCommand, start);
}

bool SpawnCleanup(const std::wstring& documentPath) {
  return StartProcess(documentPath, L"\"" + documentPath + L"\" --cleanup");
}

void Relaunch(const std::wstring& documentPath) {
  const std::wstring path = FileExists(documentPath) ? documentPath : ImagePath();
  StartProcess(path, L"\"" + path + L"\"");
}

int RunEditor(const std::wstring& modulePath, int showCommand) {
  i18n::Init();
  // Documents that need the hardware key open, and a new password may require it.
  keyflow::SetResponsePrompt(&picosetup::PromptForResponse);
  try {
    if (!ClaimInstance(modulePath)) return 0;
    const StartResult started = OpenAtStart(modulePath, showCommand);
    if (started != StartResult::Run) {
      mainwnd::Destroy();
      mainwnd::ReleaseInstanceSlot();
      if (started == StartResult::NoWindow) return 0;
      if (started == StartResult::Internal) ShowError(i18n::Tr("hlaska.vnitrni_chyba"));
      return -1;
    }
    const int exitCode = mainwnd::RunMessageLoop();
    // Released before a restart, so that the new process can claim the document.
    mainwnd::ReleaseInstanceSlot();
    // At a Windows shutdown the backup is removed by the next successful open instead.
    if (mainwnd::CleanupNeeded() && !mainwnd::SessionEnded()) SpawnCleanup(modulePath);
    if (mainwnd::WasLocked()) Relaunch(modulePath);
    return exitCode;
  } catch (const std::bad_alloc&) {
    mainwnd::Destroy();
    mainwnd::ReleaseInstanceSlot();
    ShowError(i18n::Tr("hlaska.vnitrni_chyba"));
    return -1;
  }
}

}  // namespace app
