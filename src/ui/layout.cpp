/*
 * Turns a dialog's rows into pixel rectangles. Layout keeps a running top, y_, and each row method
 * skips hidden items, adds its gap, measures text through the LayoutHost, places the items and
 * moves y_ below the row. Text wider than its slot raises the width the pass requests. RunLayout
 * runs the caller's callback on a fresh Layout up to four times, widening the client area to meet
 * a request or to cut height, and at last trying compact. It returns the last pass's size, panels
 * and footer buttons.
 */
#include "ui/layout.h"

#include <algorithm>

#include "ui/theme_core.h"

namespace dlg {

// Dialog units: X(dlu) = dlu × baseX / 4 and Y(dlu) = dlu × baseY / 8. With baseX 8, X(40) is 80
// pixels; with baseY 16, Y(8) is 16.
int Layout::X(int dlu) const { return theme::MulDiv(dlu, m_.baseX, 4); }
int Layout::Y(int dlu) const { return theme::MulDiv(dlu, m_.baseY, 8); }
int Layout::Px(int px96) const { return theme::Scale(px96, m_.dpi); }

// Only the largest request of a pass counts.
void Layout::RequestWidth(int pixels) { requested_ = std::max(requested_, pixels); }

Extent Layout::Measure(int id, int width, TextFlow flow) const {
  // Width is floored at 1 so a row squeezed to nothing can still be measured.
  return host_.Measure(id, nullptr, std::max(width, 1), flow);
}

// The icon sits in a column at X(12) and the heading runs from X(40) to RowRight(12). The row is
// as tall as the taller of the two, and each is centred in it. Example: a 32-pixel icon beside a
// 20-pixel heading gives a 32-pixel row, with the heading 6 pixels down.
void Layout::Header(int gap, int iconId, int headingId) {
  const bool icon = host_.Visible(iconId);
  const bool heading = host_.Visible(headingId);
  if (!icon && !heading) return;
  y_ += Y(gap);
  const int size = IconSize();
  const int x = X(40);
  const int width = RowRight(12) - x;
  Extent text;
  if (heading) {
    text = Measure(headingId, width);
    // The heading's overflow is added to the current width to form the request.
    if (text.width > width) RequestWidth(m_.clientWidth + text.width - width);
  }
  const int row = std::max(icon ? size : 0, text.height);
  if (icon) host_.Place(iconId, Rect{X(12), y_ + (row - size) / 2, X(12) + size, y_ + (row - size) / 2 + size});
  if (heading) {
    const int top = y_ + (row - text.height) / 2;
    host_.Place(headingId, Rect{x, top, x + width, top + text.height});
  }
  y_ += row;
}

void Layout::Text(int id, int gap, int x, int rightMargin, int minHeightPx, const i18n::String* extra) {
  if (!host_.Visible(id)) return;
  y_ += Y(gap);
  const int left = X(x);
  const int width = RowRight(rightMargin) - left;
  const ItemShape shape = host_.Shape(id);
  // Room is taken from the text for a symbol (Px(20)) and for a warning card (Px(16)), so the
  // measured wrap matches the drawn one.
  const int textWidth = std::max(1, width - (shape.symbol ? Px(20) : 0) - (shape.warningCard ? Px(16) : 0));
  const TextFlow flow = shape.wordsOnly ? TextFlow::WordsOnly : TextFlow::Wrapped;
  const Extent own = host_.Measure(id, nullptr, textWidth, flow);
  int height = own.height;
  int widest = own.width;
  // With `extra` the box fits both the current text and the other one, so switching between them
  // needs no new layout.
  if (extra != nullptr) {
    const Extent other = host_.Measure(id, extra, textWidth, flow);
    height = std::max(height, other.height);
    widest = std::max(widest, other.width);
  }
  if (widest > textWidth) RequestWidth(m_.clientWidth + widest - textWidth);
  // A warning card adds Px(12) of height; minHeightPx is applied after that.
  if (shape.warningCard) height += Px(12);
  height = std::max(height, minHeightPx);
  host_.Place(id, Rect{left, y_, left + width, y_ + height});
  y_ += height;
}

void Layout::ChangingText(int id, int gap, const std::vector<i18n::String>& later, int glyphPx, int x,
                          int rightMargin) {
  if (!host_.Visible(id)) return;
  y_ += Y(gap);
  const int left = X(x);
  const int width = RowRight(rightMargin) - left;
  const ItemShape shape = host_.Shape(id);
  // glyphPx and a symbol share the same room: the larger of the two is reserved, not their sum.
  const int textWidth = std::max(1, width - std::max(glyphPx, shape.symbol ? Px(20) : 0));
  const TextFlow flow = shape.wordsOnly ? TextFlow::WordsOnly : TextFlow::Wrapped;
  Extent tallest = host_.Measure(id, nullptr, textWidth, flow);
  // Height and width are the maxima over the current text and every later text, so the row keeps
  // its size when the text changes.
  for (const i18n::String& text : later) {
    const Extent other = host_.Measure(id, &text, textWidth, flow);
    tallest.height = std::max(tallest.height, other.height);
    tallest.width = std::max(tallest.width, other.width);
  }
  if (tallest.width > textWidth) RequestWidth(m_.clientWidth + tallest.width - textWidth);
  host_.Place(id, Rect{left, y_, left + width, y_ + tallest.height});
  y_ += tallest.height;
}

void Layout::Fixed(int id, int gap, int x, int height, int width) {
  if (!host_.Visible(id)) return;
  y_ += Y(gap);
  const int left = X(x);
  // A negative width stretches the item to RowRight(12); the max below keeps right from ending
  // before left.
  const int right = width < 0 ? RowRight(12) : left + X(width);
  host_.Place(id, Rect{left, y_, std::max(left, right), y_ + Y(height)});
  y_ += Y(height);
}

void Layout::Edit(int id, int gap, int x, int rightMargin, int height) {
  if (!host_.Visible(id)) return;
  y_ += Y(gap);
  Rect row{X(x), y_, std::max(X(x), RowRight(rightMargin)), y_ + Y(height)};
  // With the look enabled the edit is inset by 3 scaled pixels at the sides and 2 at top and
  // bottom, inside the same row height.
  if (m_.lookEnabled) {
    row.left += Px(3);
    row.right -= Px(3);
    row.top += Px(2);
    row.bottom -= Px(2);
  }
  host_.Place(id, row);
  y_ += Y(height);
}

void Layout::Pair(int leftId, int rightId, int gap, bool keep) {
  const bool left = host_.Visible(leftId);
  const bool right = host_.Visible(rightId);
  // With keep, the row is reserved even when both items are hidden; its height is then one line of
  // the left item, measured with an empty string.
  if (!left && !right && !keep) return;
  y_ += Y(gap);
  const int rowLeft = X(40);
  const int rowRight = RowRight(12);
  const int rowWidth = std::max(1, rowRight - rowLeft);
  const i18n::String empty;
  int height = host_.Measure(leftId, &empty, rowWidth, TextFlow::OneLine).height;

  int rightWidth = 0;
  if (right) {
    const Extent text = host_.Measure(rightId, nullptr, rowWidth, TextFlow::OneLine);
    // The right item gets its one-line width plus 2 pixels, at most 60% of the row, and the left
    // item gets the rest less X(6). Example: a 200-pixel row with 150 pixels of right text gives
    // 120 on the right and 200 − 120 − X(6) on the left.
    rightWidth = std::min(text.width + Px(2), rowWidth * 60 / 100);
    height = std::max(height, text.height);
  }
  int leftWidth = right ? rowWidth - rightWidth - X(6) : rowWidth;
  leftWidth = std::max(leftWidth, 1);
  if (left) {
    const int textWidth = std::max(1, leftWidth - (host_.Shape(leftId).symbol ? Px(20) : 0));
    const Extent text = host_.Measure(leftId, nullptr, textWidth, TextFlow::Wrapped);
    height = std::max(height, text.height);
    if (text.width > textWidth) RequestWidth(m_.clientWidth + text.width - textWidth);
  }
  if (right) host_.Place(rightId, Rect{rowRight - rightWidth, y_, rowRight, y_ + height});
  if (left) host_.Place(leftId, Rect{rowLeft, y_, rowLeft + leftWidth, y_ + height});
  y_ += height;
}

void Layout::Buttons(int gap, const std::vector<int>& ids, int leftId) {
  struct Placed {
    int id;
    int width;
  };
  std::vector<Placed> row;
  int total = 0;
  for (int id : ids) {
    if (!host_.Visible(id)) continue;
    // Each button is at least X(56) wide, otherwise its text plus Px(20); total also counts X(6)
    // between neighbours.
    const int width = std::max(X(56), host_.Measure(id, nullptr, 1, TextFlow::OneLine).width + Px(20));
    total += (row.empty() ? 0 : X(6)) + width;
    row.push_back({id, width});
  }
  // The gap and Y(8) are added before the emptiness check, so they are used up even when nothing
  // is placed.
  y_ += Y(gap) + Y(8);
  const bool left = leftId != 0 && host_.Visible(leftId);
  if (row.empty() && !left) return;
  const int height = Y(14);
  int leftWidth = 0;
  if (left) {
    leftWidth = host_.Measure(leftId, nullptr, 1, TextFlow::OneLine).width + Px(2) +
                (host_.Shape(leftId).symbol ? Px(20) : 0);
  }
  // The requested width covers X(12) margins on both sides, the left item followed by X(12), and
  // the buttons.
  const int needed = X(12) + (left ? leftWidth + X(12) : 0) + total + X(12);
  if (needed > m_.clientWidth) RequestWidth(needed);
  // Buttons are right-aligned and recorded in footer_ in the order given.
  int x = RowRight(12) - total;
  for (const Placed& p : row) {
    host_.Place(p.id, Rect{x, y_, x + p.width, y_ + height});
    footer_.push_back(p.id);
    x += p.width + X(6);
  }
  if (left) {
    // Centred on the buttons' text line: the item is as tall as its text.
    const int room = std::max(1, RowRight(12) - total - X(12) - X(12));
    const int width = std::min(leftWidth, room);
    const int textHeight = std::min(height, host_.Measure(leftId, nullptr, width, TextFlow::Wrapped).height);
    const int top = y_ + (height - textHeight) / 2;
    host_.Place(leftId, Rect{X(12), top, X(12) + width, top + textHeight});
  }
  y_ += height + Y(8);
}

void Layout::BeginPanel(int gap) {
  y_ += Y(gap);
  panelTop_ = y_;
  y_ += Y(8);
}

void Layout::EndPanel() {
  // Acts only after BeginPanel; resetting panelTop_ makes a second EndPanel do nothing. The panel
  // spans from X(32) to X(4) short of the client width, with Y(8) of padding above and below its
  // rows.
  if (panelTop_ < 0) return;
  y_ += Y(8);
  panels_.push_back(Rect{X(32), panelTop_, m_.clientWidth - X(4), y_});
  panelTop_ = -1;
}

SizingResult RunLayout(LayoutHost& host, LayoutMetrics metrics, const SizingLimits& limits,
                       const LayoutCallback& layout) {
  SizingResult result;
  const int maxWidth = std::max(limits.maxClientWidth, 1);
  int width = std::max(limits.layoutWidth, 1);
  bool compact = false;
  // Each pass builds a new Layout, so y_, requests, panels and footer start empty. The result
  // always reflects the last pass run, and pass 4 is taken as it stands.
  for (int pass = 1; pass <= 4; ++pass) {
    metrics.clientWidth = width;
    metrics.compact = compact;
    Layout rows(host, metrics);
    layout(rows);
    result.clientWidth = width;
    result.clientHeight = rows.Top();
    result.compact = compact;
    result.passes = pass;
    result.panels = rows.Panels();
    result.footerButtons = rows.FooterButtons();
    if (pass == 4) break;
    const int requested = rows.RequestedWidth();
    // A width request is served first, capped at maxClientWidth.
    if (requested > width && width < maxWidth) {
      width = std::min(requested, maxWidth);
      continue;
    }
    // Stop when the height fits, or when compact has already been tried.
    if (rows.Top() <= limits.maxClientHeight || compact) break;
    if (width < maxWidth) {
      // Too tall: wrapped text gets shorter as the dialog gets wider, so grow in proportion
      // to the excess height before giving up optional notes.
      const long long grown = static_cast<long long>(width) * rows.Top() / std::max(limits.maxClientHeight, 1);
      width = static_cast<int>(std::min<long long>(maxWidth, std::max<long long>(grown, width + width / 4)));
      continue;
    }
    // Compact is tried only at full width and still too tall; after a compact pass, only a width
    // request keeps the loop going.
    compact = true;
  }
  return result;
}

}  // namespace dlg
