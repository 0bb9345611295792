// The status bar along the bottom of the main window: notices and busy texts, the caret
// position, the size of the text, the clipboard countdown, the regular-desktop warning, the
// capture-hiding state and the lock state. One per process, on the UI thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bars {

constexpr int kStatusBarId = 1192;
constexpr int kFieldMessage = 1201;
constexpr int kFieldPosition = 1202;
constexpr int kFieldSize = 1203;
constexpr int kFieldClipboard = 1205;
constexpr int kFieldDesktop = 1206;
constexpr int kFieldCapture = 1207;
constexpr int kFieldLock = 1208;

// The capture toggle that a click on the capture field asks the main window for.
constexpr int kCaptureToggleCommand = 40308;

// How the lock field looks; filled by the main window's automatic lock.
struct LockField {
  std::wstring text;
  bool visible = false;
  wchar_t icon = 0;
  int color = 8;
};

// What the bar asks the main window.
struct StatusHost {
  HWND editor = nullptr;
  // Incremented on every change of the text; counts are cached against it.
  std::function<std::uint64_t()> changeCounter;
  // Capture hiding is on but Windows refused it for the main window.
  std::function<bool()> captureHidingFailed;
  // The lock field; without it the field stays hidden.
  std::function<LockField()> lockField;
  // A click on the lock field (the lock menu); `field` is the field's window.
  std::function<void(HWND field)> lockClicked;
  // Which end of a non-empty selection holds the caret; without it the bar works it out.
  std::function<bool(std::size_t start, std::size_t end)> caretAtStart;
};

// Registers the window class "Quillcrest.StatusBar" (once per process).
bool RegisterStatusBarClass();

// Creates the bar as a child of the main window, with its fields and its tooltip window
// (capture hiding applied). Null on failure.
HWND CreateStatusBar(HWND mainWindow, const StatusHost& host);

// Recomputes every field and lays the bar out.
void Refresh();

// Shows a notice for 4 seconds: the key's text, with {jmeno_souboru} = fileName when given;
// a success notice carries a check mark. Replaces an earlier notice and the busy text.
void Notice(std::string_view key, std::wstring_view fileName = {}, bool success = false);

// Sets (or, with an empty key, clears) the busy text and repaints the bar at once, because
// the UI thread is about to block.
void SetBusyText(std::string_view key);

// Sets the bar's own texts and tooltips again in the current language.
void OnLanguageChanged();
// Reloads fonts and metrics after a DPI change.
void OnDpiChanged();

// The tooltip window (capture hiding is applied to it as to the main window).
HWND TooltipWindow();

// The text of a field as last set (tests and accessibility).
std::wstring FieldText(int id);

}  // namespace bars
