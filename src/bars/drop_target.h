// Files dragged onto the main window: the OLE drop target, the hint panel that covers the
// editor while files are dragged over it, and the list of a finished drop waiting for the
// main window to process it. UI thread only.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "bars/drop_kinds.h"

namespace bars {

constexpr int kDropHintId = 1194;
// Posted to the main window after a drop; the main window then takes the pending list.
constexpr UINT kProcessDropMessage = WM_APP + 0x10;

struct DropHost {
  HWND main = nullptr;
  HWND editor = nullptr;
  HWND hint = nullptr;
  // The main window takes files now: it is enabled and no save is busy.
  std::function<bool()> accepting;
};

// Registers "Quillcrest.DropHint" (once) and creates the hidden panel as a child of the main
// window. Null on failure.
HWND CreateDropHint(HWND main);

// Makes the main window a drop target; when OLE refuses, files arrive as WM_DROPFILES
// instead (no hint, no description). Revoke at destruction.
void RegisterDropTarget(const DropHost& host);
void RevokeDropTarget();

// WM_DROPFILES of the fallback path; always finishes the drop handle.
void OnDropFiles(HDROP drop);

// The paths of the last drop; the list is emptied.
std::vector<std::wstring> TakePendingDrop();

// Shows the panel over the editor with the texts for these counts, or hides it.
void ShowDropHint(const DropCounts& counts);
void HideDropHint();

// The registered drop target, for tests that drive a drag without the shell. Null when
// RegisterDragDrop failed. The reference is not added.
IDropTarget* RegisteredDropTarget();

}  // namespace bars
