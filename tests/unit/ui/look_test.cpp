// The look on a real dialog under Wine: edit frames, high contrast, hidden rows, widening,
// and the per-thread theme. The dialog is built from an in-memory template like the
// program's own: Segoe UI 9 pt, all texts set by code, positions only indicative.
#include "ui/look.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dialog_template.h"
#include "ui/theme.h"

namespace {

enum : int { kIcon = 1101, kHeading = 1102, kNote = 1200, kEdit = 1201, kCheck = 1202 };

using TemplateBuilder = testtools::DialogTemplate;
constexpr WORD kButton = TemplateBuilder::kButton, kEditClass = TemplateBuilder::kEdit,
               kStatic = TemplateBuilder::kStatic;

INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

theme::Mode g_mode = theme::Mode::Light;
theme::Mode Probe() { return g_mode; }

class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_mode = theme::Mode::Light;
    theme::SetModeProbeForTesting(&Probe);
    theme::Refresh();
    TemplateBuilder t;
    t.Item(kIcon, kStatic, SS_OWNERDRAW)
        .Item(kHeading, kStatic, SS_LEFT | SS_NOPREFIX)
        .Item(kNote, kStatic, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL)
        .Item(kEdit, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP)
        .Item(kCheck, kButton, BS_AUTOCHECKBOX | WS_TABSTOP)
        .Item(IDOK, kButton, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Item(IDCANCEL, kButton, BS_PUSHBUTTON | WS_TABSTOP);
    dialog_ = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), nullptr, &Plain, 0);
    ASSERT_NE(dialog_, nullptr);
    ::SetDlgItemTextW(dialog_, kHeading, L"Choose a password");
    ::SetDlgItemTextW(dialog_, kNote, L"The password protects the document.");
    ::SetDlgItemTextW(dialog_, kCheck, L"Show the password");
    ::SetDlgItemTextW(dialog_, IDOK, L"OK");
    ::SetDlgItemTextW(dialog_, IDCANCEL, L"Cancel");
  }
  void TearDown() override {
    if (dialog_ != nullptr) ::DestroyWindow(dialog_);
    theme::SetModeProbeForTesting(nullptr);
    theme::Refresh();
  }

  bool Attach(bool keepTop = false) {
    return dlg::AttachLook(
        dialog_, 268,
        [](dlg::Layout& l) {
          l.Header(10);
          l.Text(kNote, 6);
          l.Edit(kEdit, 6, 40, 12, 14);
          l.Text(kCheck, 6);
          l.Buttons(10, {IDOK, IDCANCEL});
        },
        keepTop);
  }
  RECT ChildRect(int id) const {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(dialog_, id), &r);
    ::MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  int X(int dlu) const {
    RECT r{0, 0, dlu, 0};
    ::MapDialogRect(dialog_, &r);
    return r.right;
  }
  RECT Client() const {
    RECT r{};
    ::GetClientRect(dialog_, &r);
    return r;
  }

  HWND dialog_ = nullptr;
};

TEST_F(LookTest, EditsLoseTheirBordersUntilHighContrastGivesThemBack) {
  ASSERT_TRUE(Attach());
  HWND edit = ::GetDlgItem(dialog_, kEdit);
  EXPECT_TRUE(dlg::LookEnabled(dialog_));
  EXPECT_EQ(::GetWindowLongPtrW(edit, GWL_STYLE) & WS_BORDER, 0);
  EXPECT_EQ(::GetWindowLongPtrW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  // The painted frame fills the row; the edit sits 3 px inside it.
  EXPECT_EQ(ChildRect(kEdit).left, X(40) + 3);
  EXPECT_EQ(Client().right - ChildRect(kEdit).right, X(12) + 3);

  g_mode = theme::Mode::HighContrast;
  ::SendMessageW(dialog_, dlg::RefreshMessage(), 0, 0);
  EXPECT_FALSE(dlg::LookEnabled(dialog_));
  // The dialog manager turned the template's WS_BORDER into a client edge; that comes back.
  EXPECT_NE(::GetWindowLongPtrW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_EQ(ChildRect(kEdit).left, X(40));

  g_mode = theme::Mode::Dark;
  ::SendMessageW(dialog_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  EXPECT_TRUE(dlg::LookEnabled(dialog_));
  EXPECT_EQ(::GetWindowLongPtrW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_EQ(theme::Color(theme::kWindow), RGB(0x1C, 0x1D, 0x1F));
}

TEST_F(LookTest, RowsStackWithoutOverlapAndButtonsEndAtTheMargin) {
  ASSERT_TRUE(Attach());
  const int order[] = {kHeading, kNote, kEdit, kCheck, IDOK};
  for (size_t i = 1; i < std::size(order); ++i) {
    EXPECT_GE(ChildRect(order[i]).top, ChildRect(order[i - 1]).bottom) << order[i];
  }
  EXPECT_EQ(ChildRect(IDCANCEL).right, Client().right - X(12));
  EXPECT_LT(ChildRect(IDOK).right, ChildRect(IDCANCEL).left);
  EXPECT_EQ(Client().right, X(268));
  // Every text fits the rectangle it got.
  for (int id : {int{kHeading}, int{kNote}, int{kCheck}, IDOK, IDCANCEL}) {
    RECT placed{};
    SIZE needed{};
    ASSERT_TRUE(dlg::MeasureItemForTesting(dialog_, ::GetDlgItem(dialog_, id), placed, needed)) << id;
    EXPECT_LE(needed.cx, placed.right - placed.left) << id;
    EXPECT_LE(needed.cy, placed.bottom - placed.top) << id;
  }
}

TEST_F(LookTest, HidingARowShrinksTheDialog) {
  for (bool keepTop : {false, true}) {
    SCOPED_TRACE(keepTop);
    TearDown();
    SetUp();
    ASSERT_TRUE(Attach(keepTop));
    ::SetWindowPos(dialog_, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(dialog_, SW_SHOWNA);
    RECT before{};
    ::GetWindowRect(dialog_, &before);
    const RECT note = ChildRect(kNote);
    const long editTop = ChildRect(kEdit).top;
    dlg::ShowItem(dialog_, kNote, false);
    dlg::Relayout(dialog_);
    RECT after{};
    ::GetWindowRect(dialog_, &after);
    // The rows below move up by the note and its gap, and the dialog shrinks by as much.
    const long shrink = (before.bottom - before.top) - (after.bottom - after.top);
    EXPECT_EQ(shrink, editTop - ChildRect(kEdit).top);
    EXPECT_GT(shrink, note.bottom - note.top);
    if (keepTop) {
      EXPECT_EQ(after.top, before.top);
    } else {
      EXPECT_NE(after.top, before.top);  // centred again in the work area
    }
  }
}

TEST_F(LookTest, LongTextWidensTheDialogBeforeItGrowsTall) {
  std::wstring text;
  for (int i = 0; i < 900; ++i) text += L"Passwort ";
  ::SetDlgItemTextW(dialog_, kNote, text.c_str());
  ASSERT_TRUE(Attach());
  // Too tall at 268 units: the dialog gets wider (at most 90 % of the work area) so that
  // it fits 95 % of the work area's height.
  const dlg::Rect work = dlg::CursorWorkArea();
  RECT window{};
  ::GetWindowRect(dialog_, &window);
  EXPECT_GT(Client().right, X(268));
  EXPECT_LE(window.right - window.left, work.Width() * 9 / 10);
  EXPECT_LE(window.bottom - window.top, work.Height() * 95 / 100);
  RECT placed{};
  SIZE needed{};
  ASSERT_TRUE(dlg::MeasureItemForTesting(dialog_, ::GetDlgItem(dialog_, kNote), placed, needed));
  EXPECT_LE(needed.cx, placed.right - placed.left);
}

TEST_F(LookTest, DrawnItemTextIsKeptOutOfTheWindowText) {
  ASSERT_TRUE(Attach());
  dlg::SetItemStyle(dialog_, kNote, dlg::ItemKind::Passphrase);
  dlg::SetItemText(dialog_, kNote, L"correct horse battery staple");
  wchar_t text[64] = {};
  ::GetDlgItemTextW(dialog_, kNote, text, 64);
  EXPECT_STREQ(text, L"The password protects the document.");
  dlg::ClearItemText(dialog_, kNote);
}

TEST(Theme, EachThreadHasItsOwnBrushesAndFonts) {
  const HBRUSH brush = theme::Brush(theme::kWindow);
  const HFONT font = theme::Font(theme::kDialogFont, 96);
  ASSERT_NE(brush, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(theme::Brush(theme::kWindow), brush);  // cached
  HBRUSH otherBrush = nullptr;
  HFONT otherFont = nullptr;
  std::thread([&] {
    otherBrush = theme::Brush(theme::kWindow);
    otherFont = theme::Font(theme::kDialogFont, 96);
  }).join();
  EXPECT_NE(otherBrush, nullptr);
  EXPECT_NE(otherBrush, brush);
  EXPECT_NE(otherFont, font);
  // Equal fonts share one object; another DPI is another font.
  EXPECT_NE(theme::Font(theme::kDialogFont, 144), font);
  LOGFONTW logFont{};
  ::GetObjectW(theme::Font(theme::kMessageHeadingFont, 144), sizeof logFont, &logFont);
  EXPECT_EQ(logFont.lfHeight, -22);
  EXPECT_EQ(logFont.lfWeight, 600);
}

// A thread that showed windows frees its brushes and fonts before it ends (a password
// dialog's thread does); nothing of it is destroyed later behind the heap's back.
TEST(Theme, ThreadsThatEndFreeTheirObjectsAndLeaveTheHeapIntact) {
  for (int round = 0; round < 64; ++round) {
    struct Drawn {
      HBRUSH brush = nullptr;
      HFONT font = nullptr;
    } drawn;
    // A system thread, as the program's dialog threads are (not the C++ library's kind).
    HANDLE thread = ::CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
          auto& d = *static_cast<Drawn*>(parameter);
          d.brush = theme::Brush(theme::kWindow);
          d.font = theme::Font(theme::kDialogFont, 96);
          theme::ReleaseThread();
          return 0;
        },
        &drawn, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    ASSERT_NE(drawn.brush, nullptr);
    EXPECT_EQ(::GetObjectType(drawn.brush), 0u) << "round " << round;
    EXPECT_EQ(::GetObjectType(drawn.font), 0u) << "round " << round;
    std::vector<std::string> churn(200, std::string(40, 'x'));  // reuses what the thread freed
  }
  EXPECT_TRUE(::HeapValidate(::GetProcessHeap(), 0, nullptr));
}

}  // namespace
