#include "ui/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using dlg::Extent;
using dlg::Layout;
using dlg::Rect;
using dlg::TextFlow;

// A dialog on paper: every character is 6 px wide and every line 13 px high; text wraps at
// spaces, and a word longer than the width sticks out (the extent gets wider than asked).
class FakeDialog : public dlg::LayoutHost {
 public:
  struct Control {
    std::string text;
    bool visible = true;
    dlg::ItemShape shape;
  };
  std::map<int, Control> controls;
  std::map<int, Rect> placed;

  void Add(int id, std::string text) { controls[id].text = std::move(text); }
  bool Visible(int id) const override {
    auto it = controls.find(id);
    return it != controls.end() && it->second.visible;
  }
  dlg::ItemShape Shape(int id) const override { return controls.at(id).shape; }
  Extent Measure(int id, const i18n::String* other, int width, TextFlow flow) const override {
    std::string text = controls.at(id).text;
    if (other != nullptr) text.assign(other->begin(), other->end());
    if (flow == TextFlow::OneLine || text.empty()) return {static_cast<int>(text.size()) * 6, 13};
    int lines = 1, line = 0, widest = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const int word = static_cast<int>(end - start) * 6;
      if (line > 0 && line + 6 + word > width) {
        ++lines;
        line = word;
      } else {
        line += (line > 0 ? 6 : 0) + word;
      }
      widest = std::max(widest, line);
      start = end + 1;
    }
    return {widest, lines * 13};
  }
  void Place(int id, const Rect& rect) override { placed[id] = rect; }
};

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string("abcdefghi");
  return text;
}

// Segoe UI 9 pt at 96 DPI in the paper dialog: 4 × 8 units are 6 × 13 pixels; 268 units wide.
dlg::LayoutMetrics Metrics(int width = 402, bool look = true) {
  dlg::LayoutMetrics m;
  m.baseX = 6;
  m.baseY = 13;
  m.dpi = 96;
  m.clientWidth = width;
  m.lookEnabled = look;
  return m;
}

enum { kIcon = 1160, kHeading = 1161, kBody = 1162, kNote = 1170, kYes = 6, kNo = 7, kOk = 1, kCancel = 2 };

void MessageRows(Layout& l) {
  l.Header(10, kIcon, kHeading);
  l.Text(kBody, 6);
  l.Buttons(10, {kYes, kNo});
}

FakeDialog MessageDialog() {
  FakeDialog d;
  d.Add(kIcon, "Question");
  d.Add(kHeading, "Saved");
  d.Add(kBody, Words(10));
  d.Add(kYes, "Yes");
  d.Add(kNo, "No");
  return d;
}

TEST(Layout, RowsPlaceHeaderBodyAndButtonsTopToBottom) {
  FakeDialog d = MessageDialog();
  Layout l(d, Metrics());
  MessageRows(l);
  // Icon 32 px at x = 12 units, heading centred beside it in the 32-px row.
  EXPECT_EQ(d.placed[kIcon], (Rect{18, 16, 50, 48}));
  EXPECT_EQ(d.placed[kHeading], (Rect{60, 25, 384, 38}));
  // Ten 54-px words wrap to two lines at 324 px.
  EXPECT_EQ(d.placed[kBody], (Rect{60, 58, 384, 84}));
  // Buttons at least 56 units wide, 6 apart, against the right margin, 10 + 8 below.
  EXPECT_EQ(d.placed[kYes], (Rect{207, 113, 291, 136}));
  EXPECT_EQ(d.placed[kNo], (Rect{300, 113, 384, 136}));
  EXPECT_EQ(l.Top(), 149);
  EXPECT_EQ(l.FooterButtons(), (std::vector<int>{kYes, kNo}));
  EXPECT_EQ(l.RequestedWidth(), 0);
}

TEST(Layout, HiddenRowsTakeNoRoom) {
  struct Case {
    const char* what;
    int hidden;
    int height;
  };
  const Case cases[] = {
      {"nothing hidden", 0, 149},
      {"body hidden: its gap and height go", kBody, 149 - 10 - 26},
      {"heading hidden: the row is the icon's", kHeading, 149},
      {"one button hidden: the row stays", kNo, 149},
  };
  for (const Case& c : cases) {
    FakeDialog d = MessageDialog();
    if (c.hidden) d.controls[c.hidden].visible = false;
    Layout l(d, Metrics());
    MessageRows(l);
    EXPECT_EQ(l.Top(), c.height) << c.what;
    if (c.hidden) {
      EXPECT_EQ(d.placed.count(c.hidden), 0u) << c.what;
    }
  }
}

TEST(Layout, TextRowsNarrowForSymbolsAndWarningCards) {
  struct Case {
    const char* what;
    dlg::ItemShape shape;
    int words;
    Rect want;
  };
  // 324 px row: five words fit (294 px); with 20 px off for a symbol five still fit (304).
  const Case cases[] = {
      {"plain", {}, 6, {60, 10, 384, 36}},
      {"symbol", {true, false, false}, 5, {60, 10, 384, 23}},
      {"warning card: 12 px taller", {false, true, false}, 5, {60, 10, 384, 35}},
  };
  for (const Case& c : cases) {
    FakeDialog d;
    d.Add(kNote, Words(c.words));
    d.controls[kNote].shape = c.shape;
    Layout l(d, Metrics());
    l.Text(kNote, 6);
    EXPECT_EQ(d.placed[kNote], c.want) << c.what;
  }
  // With an extra text the row is as tall as the taller of the two.
  FakeDialog d;
  d.Add(kNote, "short");
  const std::string longer = Words(11);
  const i18n::String extra(longer.begin(), longer.end());
  Layout l(d, Metrics());
  l.Text(kNote, 0, 40, 12, 0, &extra);
  EXPECT_EQ(d.placed[kNote], (Rect{60, 0, 384, 39}));
}

TEST(Layout, ChangingTextTakesTheHeightOfItsTallestText) {
  // 324 px row. A 60-letter word is the longest text but stays on one line (it sticks out);
  // six shorter words wrap to two lines. 52 characters in words fit in 324 px, not in 304.
  const std::string unbreakable(60, 'x');
  const std::string fits = Words(5) + " ab";
  struct Case {
    const char* what;
    std::vector<std::string> later;
    int glyphPx;
    int height;
  };
  const Case cases[] = {
      {"own text only", {}, 0, 13},
      {"the tallest, not the longest", {unbreakable, Words(6)}, 0, 26},
      {"one line without the glyph's room", {fits}, 0, 13},
      {"two lines with it", {fits}, 20, 26},
  };
  for (const Case& c : cases) {
    FakeDialog d;
    d.Add(kNote, "short");
    std::vector<i18n::String> later;
    for (const std::string& text : c.later) later.emplace_back(text.begin(), text.end());
    Layout l(d, Metrics());
    l.ChangingText(kNote, 0, later, c.glyphPx);
    EXPECT_EQ(d.placed[kNote], (Rect{60, 0, 384, c.height})) << c.what;
    EXPECT_EQ(l.Top(), c.height) << c.what;
  }
}

TEST(Layout, EditsSitInsideTheirPaintedFrame) {
  for (bool look : {true, false}) {
    FakeDialog d;
    d.Add(kNote, "");
    Layout l(d, Metrics(402, look));
    l.Edit(kNote, 6, 40, 12, 14);
    EXPECT_EQ(d.placed[kNote], look ? (Rect{63, 12, 381, 31}) : (Rect{60, 10, 384, 33})) << look;
    EXPECT_EQ(l.Top(), 33);
  }
}

TEST(Layout, PairPutsTheRightTextAgainstTheMargin) {
  struct Case {
    const char* what;
    std::string right;
    bool leftShown, rightShown, keep;
    Rect wantLeft, wantRight;
    int height;
  };
  const Case cases[] = {
      {"both shown", "Caps Lock is on", true, true, false, {60, 7, 283, 20}, {292, 7, 384, 20}, 20},
      {"long right text stops at 60 % of the row", std::string(80, 'x'), true, true, false, {60, 7, 181, 20},
       {190, 7, 384, 20}, 20},
      {"left alone takes the row", "", true, false, false, {60, 7, 384, 20}, {}, 20},
      {"both hidden with keep: the row stays", "x", false, false, true, {}, {}, 20},
      {"both hidden without keep: nothing", "x", false, false, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    FakeDialog d;
    d.Add(kNote, "Layout: English");
    d.Add(kCancel, c.right);
    d.controls[kNote].visible = c.leftShown;
    d.controls[kCancel].visible = c.rightShown;
    Layout l(d, Metrics());
    l.Pair(kNote, kCancel, 4, c.keep);
    EXPECT_EQ(l.Top(), c.height) << c.what;
    if (c.leftShown) {
      EXPECT_EQ(d.placed[kNote], c.wantLeft) << c.what;
    }
    if (c.rightShown) {
      EXPECT_EQ(d.placed[kCancel], c.wantRight) << c.what;
    }
  }
}

TEST(Layout, PanelsAndTheLeftItemOfTheButtonRow) {
  FakeDialog d;
  d.Add(kNote, "note");
  d.Add(kOk, "OK");
  d.Add(kIcon, "Secure desktop");
  Layout l(d, Metrics());
  l.BeginPanel(6);
  l.Text(kNote, 0);
  l.EndPanel();
  l.Buttons(10, {kOk}, kIcon);
  ASSERT_EQ(l.Panels().size(), 1u);
  EXPECT_EQ(l.Panels()[0], (Rect{48, 10, 396, 49}));
  EXPECT_EQ(d.placed[kOk], (Rect{300, 78, 384, 101}));
  // The left item is centred on the row: 13 px of text in a 23-px row.
  EXPECT_EQ(d.placed[kIcon], (Rect{18, 83, 104, 96}));
}

TEST(Sizing, ButtonsThatDoNotFitWidenTheDialogUpToTheMaximum) {
  struct Case {
    int maxWidth;
    int wantWidth, wantPasses;
  };
  // Three 200-px buttons need 18 + 618 + 18 = 654 px.
  const Case cases[] = {{1000, 654, 2}, {500, 500, 2}, {402, 402, 1}};
  for (const Case& c : cases) {
    FakeDialog d;
    for (int id : {kYes, kNo, kCancel}) d.Add(id, std::string(30, 'w'));
    const dlg::SizingResult r = dlg::RunLayout(d, Metrics(), {402, c.maxWidth, 1000},
                                               [](Layout& l) { l.Buttons(10, {kYes, kNo, kCancel}); });
    EXPECT_EQ(r.clientWidth, c.wantWidth) << c.maxWidth;
    EXPECT_EQ(r.passes, c.wantPasses) << c.maxWidth;
    EXPECT_EQ(r.footerButtons.size(), 3u);
  }
}

TEST(Sizing, TallDialogsGrowWideBeforeTheyGoCompact) {
  auto rows = [](Layout& l) {
    l.Header(10, kIcon, kHeading);
    l.Text(kBody, 6);
    if (!l.Compact()) l.Text(kNote, 6);
    l.Buttons(10, {kYes, kNo});
  };
  struct Case {
    const char* what;
    int maxWidth;
    int wantWidth, wantPasses;
    bool wantCompact;
  };
  const Case cases[] = {
      {"room to grow: wider until it fits", 1200, 1045, 3, false},
      {"no room: the optional note goes", 700, 700, 3, true},
  };
  for (const Case& c : cases) {
    FakeDialog d = MessageDialog();
    d.Add(kBody, Words(200));
    d.Add(kNote, "");
    const dlg::SizingResult r = dlg::RunLayout(d, Metrics(), {402, c.maxWidth, 320}, rows);
    EXPECT_EQ(r.clientWidth, c.wantWidth) << c.what;
    EXPECT_EQ(r.passes, c.wantPasses) << c.what;
    EXPECT_EQ(r.compact, c.wantCompact) << c.what;
    // The rectangles standing are those of the last pass.
    EXPECT_EQ(d.placed[kNo].right, c.wantWidth - 18) << c.what;
  }
  // A dialog that fits is laid out once at its own width.
  FakeDialog small = MessageDialog();
  small.Add(kNote, "");
  const dlg::SizingResult r = dlg::RunLayout(small, Metrics(), {402, 1200, 300}, rows);
  EXPECT_EQ(r.passes, 1);
  EXPECT_EQ(r.clientWidth, 402);
  EXPECT_EQ(r.clientHeight, 149 + 10 + 13);
}

TEST(Sizing, LongUnbreakableWordsAskForWidth) {
  FakeDialog d;
  d.Add(kBody, "Ein " + std::string(70, 'W') + " Wort");
  const dlg::SizingResult r =
      dlg::RunLayout(d, Metrics(), {402, 1000, 1000}, [](Layout& l) { l.Text(kBody, 0); });
  // 420 px of word in a 324-px column: 96 px more.
  EXPECT_EQ(r.clientWidth, 498);
  EXPECT_EQ(d.placed[kBody].right - d.placed[kBody].left, 420);
}

}  // namespace
