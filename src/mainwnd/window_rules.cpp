/*
 * Pure integer helpers for the main window: DPI scaling from a 96 base, the first window
 * rectangle, the editor's text column and font height, and the string keys and yes/no rules the
 * window code asks for.
 */
#include "mainwnd/window_rules.h"

#include <algorithm>
#include <cstdint>

#include "ids.h"

namespace mainwnd {

// The 64-bit product keeps value × dpi from overflowing int, and adding 48 (half of 96) rounds:
// Scale(1, 144) = (144 + 48) / 96 = 2, and Scale(-1, 144) = -2.
int Scale(int value, int dpi) {
  const std::int64_t product = static_cast<std::int64_t>(value) * dpi;
  const std::int64_t half = 48;
  return static_cast<int>(product >= 0 ? (product + half) / 96 : -((-product + half) / 96));
}

dlg::Rect InitialWindowRect(const dlg::Rect& workArea, int dpi, const std::optional<Size>& documentSize) {
  // A zero or negative work area counts as 1 pixel, so the clamps below always get a valid range.
  const long workWidth = std::max<long>(workArea.Width(), 1);
  const long workHeight = std::max<long>(workArea.Height(), 1);
  long width = 0;
  long height = 0;
  if (documentSize) {
    width = documentSize->width;
    height = documentSize->height;
  } else {
    width = std::min<long>(Scale(780, dpi), workWidth * 9 / 10);
    height = std::min<long>(Scale(580, dpi), workHeight * 9 / 10);
  }
  width = std::clamp<long>(width, 1, workWidth);
  height = std::clamp<long>(height, 1, workHeight);
  dlg::Rect r;
  // For example, a 1920 × 1040 work area at 96 DPI gives width min(780, 1728) = 780 and left
  // offset (1920 - 780) / 2 = 570; height 580 gives top offset 230.
  r.left = workArea.left + (workWidth - width) / 2;
  r.top = workArea.top + (workHeight - height) / 2;
  r.right = r.left + width;
  r.bottom = r.top + height;
  return r;
}

dlg::Rect FormattingRect(int width, int height, int averageCharWidth, int dpi) {
  // For example, width 1000 with an average of 8 at 96 DPI gives column 672 and margin max(32,
  // 164) = 164, so text runs from 164 to 836; the max calls keep right and bottom past left and
  // top in tiny windows.
  const int column = 84 * std::max(averageCharWidth, 1);
  const int margin = std::max(Scale(32, dpi), (width - column) / 2);
  dlg::Rect r;
  r.left = margin;
  r.top = Scale(20, dpi);
  r.right = std::max(margin + 1, width - margin);
  r.bottom = std::max(Scale(20, dpi) + 1, height - Scale(12, dpi));
  return r;
}

int EffectiveFontSize(int points) {
  if (points <= 0) return 11;
  return std::min(points, 1638);
}

// Adding 36 rounds to the nearest pixel: 96 DPI and 11 points give -((1056 + 36) / 72) = -15.
int EditorFontHeight(int dpi, int points) { return -((dpi * EffectiveFontSize(points) + 36) / 72); }

const char* TitleKey(bool textModified, bool hasPassword, bool settingsModified) {
  return textModified || (hasPassword && settingsModified) ? "okno.titulek_zmeny" : "okno.titulek";
}

HintKeys StartPageKeys(bool hasPassword) {
  if (hasPassword) return {"list.b.nadpis", {"list.b.odstavec", nullptr, nullptr, nullptr, nullptr}, 1};
  return {"list.a.nadpis",
          {"list.a.odstavec_1", "list.a.odstavec_2", "list.a.odstavec_3", "list.a.odstavec_4", "list.a.odstavec_5"},
          5};
}

bool SizeChangeMarksSettings(const Size& recorded, const Size& now, bool programmatic) {
  return !programmatic && !(recorded == now);
}

bool CommandNeedsPhysicalInput(int id, bool hasPassword) {
  switch (id) {
    case IDM_SAVE:
      return !hasPassword;
    case IDM_CHANGE_PASSWORD:
    case IDM_PREPARE_PICO:
    case IDM_LOCK_5:
    case IDM_LOCK_10:
    case IDM_LOCK_30:
    case IDM_LOCK_NEVER:
    case IDM_LOCK_FROM_DOCUMENT:
    case IDM_SAVE_COPY:
    case IDM_EXPORT:
    case IDM_CUT:
    case IDM_COPY:
    case IDM_SELECT_ALL:
    case IDM_FIND:
    case IDM_FIND_NEXT:
    case IDM_FIND_PREVIOUS:
    case IDM_HIDE_CAPTURE:
      return true;
    default:
      return false;
  }
}

}  // namespace mainwnd
