// The input filter in-process under Wine: messages from another thread are answered as
// another process's would be, while the program's own reads keep working.
#include "input/input_filter.h"

#include <gtest/gtest.h>
#include <ole2.h>

#include <atomic>
#include <string>
#include <thread>

#include "bars/status_bar.h"
#include "guard/capture.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "input/input_rules.h"
#include "mainwnd/main_window.h"
#include "input/modifier_rules.h"
#include "mainwnd/state.h"

namespace {

// The pure rules name these messages without windows.h.
static_assert(input::wm::kGetText == WM_GETTEXT && input::wm::kGetTextLength == WM_GETTEXTLENGTH);
static_assert(input::wm::kGetObject == WM_GETOBJECT && input::wm::kSetSel == EM_SETSEL);
static_assert(input::wm::kGetHandle == EM_GETHANDLE && input::wm::kGetLine == EM_GETLINE);
static_assert(input::wm::kReplaceSel == EM_REPLACESEL && input::wm::kEmUndo == EM_UNDO);
static_assert(input::wm::kKeyDown == WM_KEYDOWN && input::wm::kSysDeadChar == WM_SYSDEADCHAR);
static_assert(input::wm::kChar == WM_CHAR && input::wm::kSysChar == WM_SYSCHAR);
static_assert(input::wm::kMouseMove == WM_MOUSEMOVE && input::wm::kLButtonDown == WM_LBUTTONDOWN);
static_assert(input::wm::kRButtonDblClk == WM_RBUTTONDBLCLK && input::wm::kMButtonDblClk == WM_MBUTTONDBLCLK);
static_assert(input::wm::kNcLButtonDown == WM_NCLBUTTONDOWN && input::wm::kNcMButtonDblClk == WM_NCMBUTTONDBLCLK);
static_assert(input::wm::kCut == WM_CUT && input::wm::kCopy == WM_COPY && input::wm::kPaste == WM_PASTE);
static_assert(input::wm::kPrint == WM_PRINT && input::wm::kPrintClient == WM_PRINTCLIENT);
static_assert(input::wm::kUndo == WM_UNDO && input::wm::kSetFocus == WM_SETFOCUS);
static_assert(input::kMkShift == MK_SHIFT && input::kMkControl == MK_CONTROL);
static_assert(input::vk::kShift == VK_SHIFT && input::vk::kControl == VK_CONTROL && input::vk::kMenu == VK_MENU);
static_assert(input::vk::kRShift == VK_RSHIFT && input::vk::kLControl == VK_LCONTROL);
static_assert(input::vk::kRControl == VK_RCONTROL && input::vk::kLMenu == VK_LMENU);
static_assert(input::vk::kReturn == VK_RETURN && input::vk::kRMenu == VK_RMENU && input::vk::kLShift == VK_LSHIFT);

class InputFilterTest : public ::testing::Test {
 protected:
  // One window for all cases: Wine waits two seconds for a window manager whenever a
  // captioned window goes away.
  static void SetUpTestSuite() {
    ::OleInitialize(nullptr);
    i18n::Init();
    mainwnd::StartInfo start;
    start.path = L"C:\\docs\\notes.exe";
    start.documentName = L"notes";
    created_ = mainwnd::Create(start);
    Pump();
  }

  static void TearDownTestSuite() {
    mainwnd::Destroy();
    Pump();
  }

  void SetUp() override {
    ASSERT_TRUE(created_);
    ::SetWindowTextW(Editor(), L"hello");
    ::SendMessageW(Editor(), EM_SETSEL, 0, 0);
    Pump();
  }

  static void Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  // Runs `work` on another thread while this one keeps handling what that thread sends.
  template <typename Work>
  void FromAnotherThread(Work work) {
    std::atomic<bool> done{false};
    std::thread other([&] {
      work();
      done = true;
    });
    while (!done) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      Pump();
    }
    other.join();
  }

  static HWND Editor() { return ::GetDlgItem(::FindWindowW(L"Quillcrest.Main", nullptr), IDC_EDITOR); }

  std::wstring OwnText() const {
    wchar_t text[64] = L"";
    ::GetWindowTextW(Editor(), text, 64);
    return text;
  }
  static bool created_;
};

bool InputFilterTest::created_ = false;

TEST_F(InputFilterTest, AnotherThreadReadsNothingWhileOwnReadsWork) {
  HWND editor = Editor();
  wchar_t buffer[64];
  std::wmemset(buffer, L'#', 64);
  LRESULT length = -1, got = -1, line = -1;
  FromAnotherThread([&] {
    length = ::SendMessageW(editor, WM_GETTEXTLENGTH, 0, 0);
    got = ::SendMessageW(editor, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
    wchar_t lineBuffer[64] = {63};
    line = ::SendMessageW(editor, EM_GETLINE, 0, reinterpret_cast<LPARAM>(lineBuffer));
  });
  EXPECT_EQ(length, 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(line, 0);
  EXPECT_EQ(OwnText(), L"hello");
}

// Typing that another thread sends is allowed; the undo snapshot the program takes of it while
// that foreign message is being handled must hold the real text, not the empty answer a foreign
// reader gets.
TEST_F(InputFilterTest, OwnReadsDuringAForeignMessageSeeTheText) {
  HWND editor = Editor();
  FromAnotherThread([&] { ::SendMessageW(editor, WM_CHAR, L'x', 1); });
  ASSERT_EQ(OwnText(), L"xhello");
  ::SendMessageW(editor, WM_CHAR, L'y', 1);
  ASSERT_EQ(OwnText(), L"xyhello");
  ::SendMessageW(editor, WM_UNDO, 0, 0);
  EXPECT_EQ(OwnText(), L"xhello");
}

TEST_F(InputFilterTest, SelectionRequestsFromOutsideAreIgnored) {
  HWND editor = Editor();
  FromAnotherThread([&] { ::SendMessageW(editor, EM_SETSEL, 0, -1); });
  DWORD start = 1, end = 1;
  ::SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end) << "a sent EM_SETSEL selected text";

  // Posted ones are dropped by whatever loop takes them, here a nested one like a dialog's.
  ::PostMessageW(editor, EM_SETSEL, 0, -1);
  ::PostMessageW(editor, WM_COPY, 0, 0);
  Pump();
  ::SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end) << "a posted EM_SETSEL selected text";
}

// Pixels of a bitmap that painting changed from a colour no window uses.
class Canvas {
 public:
  Canvas() : dc_(::CreateCompatibleDC(nullptr)) {
    HDC screen = ::GetDC(nullptr);
    bitmap_ = ::CreateCompatibleBitmap(screen, kSize, kSize);
    ::ReleaseDC(nullptr, screen);
    old_ = ::SelectObject(dc_, bitmap_);
    RECT all{0, 0, kSize, kSize};
    HBRUSH fill = ::CreateSolidBrush(kFill);
    ::FillRect(dc_, &all, fill);
    ::DeleteObject(fill);
  }
  ~Canvas() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  int Painted() const {
    int painted = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) painted += ::GetPixel(dc_, x, y) != kFill;
    return painted;
  }

 private:
  static constexpr int kSize = 120;
  static constexpr COLORREF kFill = RGB(255, 0, 255);
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// WM_PRINT and PrintWindow hand the editor a device context to paint into: from anyone else it
// paints nothing, so the text does not leave as pixels; the program's own painting works.
TEST_F(InputFilterTest, OthersCannotHaveTheEditorPaintItsText) {
  HWND editor = Editor();
  ::SetWindowTextW(editor, L"secret secret secret");
  for (UINT message : {WM_PRINT, WM_PRINTCLIENT}) {
    Canvas foreign;
    FromAnotherThread([&] { ::SendMessageW(editor, message, reinterpret_cast<WPARAM>(foreign.dc()), PRF_CLIENT); });
    EXPECT_EQ(foreign.Painted(), 0) << message;
  }
  Canvas own;
  ::SendMessageW(editor, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own.dc()), PRF_CLIENT);
  EXPECT_GT(own.Painted(), 0) << "the program's own WM_PRINTCLIENT";
}

// The capture toggle needs the person's own hand; it flips the setting, which travels with the
// document at its next save, and the status bar says what holds now.
TEST_F(InputFilterTest, CaptureToggleFlipsTheSettingOnlyByHand) {
  const bool before = guard::CaptureHidingEnabled();
  mainwnd::State().settingsModified = false;
  mainwnd::Command(IDM_HIDE_CAPTURE, false);
  EXPECT_EQ(guard::CaptureHidingEnabled(), before);
  EXPECT_FALSE(mainwnd::State().settingsModified);
  EXPECT_EQ(bars::FieldText(bars::kFieldMessage), L"Copying and selecting only with a physical keyboard or mouse");

  mainwnd::Command(IDM_HIDE_CAPTURE, true);
  EXPECT_EQ(guard::CaptureHidingEnabled(), !before);
  EXPECT_EQ(mainwnd::State().settings.hideFromCapture, !before);
  EXPECT_TRUE(mainwnd::State().settingsModified);
  EXPECT_EQ(bars::FieldText(bars::kFieldCapture), before ? L"Visible to screen capture" : L"Hidden from screen capture");
  mainwnd::Command(IDM_HIDE_CAPTURE, true);
  EXPECT_EQ(guard::CaptureHidingEnabled(), before);
}

}  // namespace
