// The dialog layout engine: a dialog describes itself as rows placed top to bottom in dialog
// units, and the engine turns the measured extents of its texts into control rectangles and a
// client size. Pure: no windows.h. The look (ui/look.h) answers the questions about real
// controls through LayoutHost and runs the dialog's layout callback whenever texts,
// visibility, DPI or the theme change; the unit tests answer them from a table.
//
// Conventions of every row: the row first adds its gap to y, places its controls, then
// advances y by its height. Hidden controls place nothing and advance nothing. Gaps, x
// positions, margins and heights are dialog units unless a name ends in Px (pixels).
#pragma once

#include <functional>
#include <vector>

#include "i18n/text.h"
#include "ui/placement.h"

namespace dlg {

struct Extent {
  int width = 0;
  int height = 0;
};

// How a control's text is measured.
enum class TextFlow : int {
  Wrapped = 0,    // word-wrapped, no prefix processing, edit-control line breaking
  WordsOnly = 1,  // word-wrapped, broken at words only (the passphrase box)
  OneLine = 2,    // a single line (buttons, the right text of a pair)
};

// What a row needs to know about a control.
struct ItemShape {
  bool symbol = false;       // drawn with a symbol at its left (and a symbol font exists)
  bool warningCard = false;  // drawn as a warning card (text inset, taller)
  bool wordsOnly = false;    // broken at words only
};

// The questions the engine asks about the dialog's controls.
class LayoutHost {
 public:
  virtual ~LayoutHost() = default;
  // The control exists and has its visible style (not whether its dialog is shown yet).
  virtual bool Visible(int id) const = 0;
  virtual ItemShape Shape(int id) const = 0;
  // The extent of `text` (null: the control's own text) in the control's font, laid out
  // `width` pixels wide (ignored for OneLine). A word wider than `width` may make the extent
  // wider than `width`; an empty text is one line high.
  virtual Extent Measure(int id, const i18n::String* text, int width, TextFlow flow) const = 0;
  // Moves the control (pixels, client coordinates).
  virtual void Place(int id, const Rect& rect) = 0;
};

// The numbers one layout pass works with.
struct LayoutMetrics {
  int baseX = 6;             // pixels of 4 horizontal dialog units (MapDialogRect)
  int baseY = 13;            // pixels of 8 vertical dialog units
  int dpi = 96;              // for lengths given in pixels at 96 DPI
  int clientWidth = 0;       // pixels
  bool lookEnabled = true;   // false in high contrast: edits keep their own borders
  bool compact = false;      // second pass of a dialog that was too tall
};

// Controls with fixed roles in every dialog.
inline constexpr int kHeaderIcon = 1101;
inline constexpr int kHeaderHeading = 1102;

class Layout {
 public:
  Layout(LayoutHost& host, const LayoutMetrics& metrics) : host_(host), m_(metrics) {}

  // Dialog units and 96-DPI pixels to pixels.
  int X(int dlu) const;
  int Y(int dlu) const;
  int Px(int px96) const;

  int ClientWidth() const { return m_.clientWidth; }
  bool Compact() const { return m_.compact; }
  bool LookEnabled() const { return m_.lookEnabled; }
  int Top() const { return y_; }
  void Advance(int pixels) { y_ += pixels; }
  // Asks the next pass for a client width of at least `pixels`.
  void RequestWidth(int pixels);
  int RequestedWidth() const { return requested_; }

  // Direct access for dialogs whose rows need something the primitives do not give.
  bool Visible(int id) const { return host_.Visible(id); }
  Extent Measure(int id, int width, TextFlow flow = TextFlow::Wrapped) const;
  void Place(int id, const Rect& rect) { host_.Place(id, rect); }
  // The kind-icon and application-icon size: 32 pixels at 96 DPI.
  int IconSize() const { return Px(32); }

  // Icon (32 px square) at x = 12 and heading at x = 40 up to the right margin (12), both
  // centred vertically in a row as tall as the taller of the two.
  void Header(int gap, int iconId = kHeaderIcon, int headingId = kHeaderHeading);
  // A word-wrapped static as tall as its text (and at least minHeightPx); with `extra`, as
  // tall as the taller of its own text and `extra` (a text it may show later). 20 px narrower
  // with a symbol; a warning card's text is 16 px narrower and 12 px taller.
  void Text(int id, int gap, int x = 40, int rightMargin = 12, int minHeightPx = 0,
            const i18n::String* extra = nullptr);
  // A word-wrapped static whose text changes while the dialog is open (a check line, a
  // message area): as tall as the tallest of its own text and `later` (the texts it may show),
  // each measured with `glyphPx` kept free for a glyph it may show beside some of them, so
  // that the dialog keeps its size when the text changes.
  void ChangingText(int id, int gap, const std::vector<i18n::String>& later, int glyphPx = 0, int x = 40,
                    int rightMargin = 12);
  // A control of fixed height; width -1 reaches the right margin (12).
  void Fixed(int id, int gap, int x, int height, int width = -1);
  // A single-line edit; with the look, the edit sits 3 px inside horizontally and 2 px
  // vertically so that its painted frame fills the row.
  void Edit(int id, int gap, int x, int rightMargin, int height);
  // Two controls on one line from x = 40 to the right margin: the right one (right-aligned,
  // its text width + 2 px, at most 60 % of the row) ends at the margin, the left one takes
  // the rest less 6 units (less 20 px more for a symbol). With `keep` the row keeps its height
  // while both are hidden.
  void Pair(int leftId, int rightId, int gap, bool keep);
  // The button row: 14 high, its top gap + 8 below y; `ids` right-aligned in order, each the
  // larger of 56 units and text + 20 px wide, 6 apart; `leftId` at x = 12. Ends 8 below.
  void Buttons(int gap, const std::vector<int>& ids, int leftId = 0);
  // A painted panel around the rows between the two calls, from x = 32 to 4 short of the
  // right edge.
  void BeginPanel(int gap);
  void EndPanel();

  const std::vector<Rect>& Panels() const { return panels_; }
  const std::vector<int>& FooterButtons() const { return footer_; }

 private:
  int RowRight(int rightMargin) const { return m_.clientWidth - X(rightMargin); }

  LayoutHost& host_;
  LayoutMetrics m_;
  int y_ = 0;
  int requested_ = 0;
  int panelTop_ = -1;
  std::vector<Rect> panels_;
  std::vector<int> footer_;
};

using LayoutCallback = std::function<void(Layout&)>;

// The limits of one dialog's sizing, in pixels.
struct SizingLimits {
  int layoutWidth = 0;      // the width the dialog asked for
  int maxClientWidth = 0;   // 90 % of the work area less the frame
  int maxClientHeight = 0;  // 95 % of the work area less the frame
};

struct SizingResult {
  int clientWidth = 0;
  int clientHeight = 0;
  bool compact = false;
  int passes = 0;
  std::vector<Rect> panels;
  std::vector<int> footerButtons;
};

// Runs up to four passes of `layout`. A row that asks for more width gets it (up to the
// maximum); a dialog too tall for the work area first grows wider (up to the maximum), then
// gets the compact flag. The last pass run is the one whose rectangles stand.
SizingResult RunLayout(LayoutHost& host, LayoutMetrics metrics, const SizingLimits& limits,
                       const LayoutCallback& layout);

}  // namespace dlg
