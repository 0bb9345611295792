// The palette, fonts and frame of every window, in light, dark or high contrast. Everything
// is per thread: each thread that shows windows has its own mode, brushes and fonts, so no
// GDI object crosses threads (a password dialog on the secure desktop runs on its own thread).
// Handles returned here are owned by the calling thread's cache; callers never delete them.
#pragma once

#include <windows.h>

#include "ui/theme_core.h"

namespace theme {

// The calling thread's mode, determined once until Refresh.
Mode CurrentMode();
// The role's colour in the current mode (the system colour in high contrast).
COLORREF Color(int role);
// A solid brush of the role's colour.
HBRUSH Brush(int role);
// Text colour on a button-face surface (dialog footer band, find-bar buttons).
COLORREF FaceTextColor(int role);
// The role's font at `dpi`, or null (a symbol role without a symbol font).
HFONT Font(int role, int dpi);
// The installed symbol font ("Segoe Fluent Icons", else "Segoe MDL2 Assets"), or empty.
const wchar_t* SymbolFace();
bool HasSymbolFace();
// Forgets the calling thread's mode and font choices; brushes and fonts are made again on the
// next use. Called on WM_SETTINGCHANGE, WM_THEMECHANGED, WM_SYSCOLORCHANGE and after the
// language changed. Fonts handed out before stay valid for the thread's life.
void Refresh();
// Frees the calling thread's brushes and fonts. A thread that showed windows calls it when
// they are gone and the thread is about to end; the user-interface thread need not.
void ReleaseThread();
// Client-area animations are on and the mode is not high contrast.
bool AnimationsEnabled();
// Dark title bar in dark mode; with caption colours (the main window) the caption, border and
// caption text in the palette, or the system's when it colours captions or in high contrast.
// Looked up at run time: nothing happens where the window manager lacks them.
void ApplyFrame(HWND window, bool withCaptionColors);
// Dark scroll bars and the like for a control in dark mode, the default theme otherwise.
void ApplyDarkControl(HWND control);
// The window's DPI (the system DPI without a window or when it reports 0).
int WindowDpi(HWND window);

// Test programs only: replaces how the mode is read (high contrast and the apps setting), so
// that a test can switch to high contrast where the system cannot. Null restores the real one.
using ModeProbe = Mode (*)();
void SetModeProbeForTesting(ModeProbe probe);
// The mode as Windows reports it (what the probe replaces).
Mode ReadSystemMode();

}  // namespace theme
