// Taskbar thumbnail and peek preview: with capture hiding on, Windows shows a placeholder
// (the icon and the document name) that the program draws, instead of the window itself.
#pragma once

#include <windows.h>

namespace mainwnd {

// Tells the window manager whether the previews are the program's placeholder.
void ApplyIconicPreviews(HWND main, bool hide);

// WM_DWMSENDICONICTHUMBNAIL and WM_DWMSENDICONICLIVEPREVIEWBITMAP.
void SendIconicThumbnail(HWND main, int maxWidth, int maxHeight);
void SendIconicLivePreview(HWND main);

}  // namespace mainwnd
