// The status bar on a real window with a real edit control, read back through its fields.
#include "bars/status_bar.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include "guard/capture.h"
#include "guard/clipboard.h"
#include "guard/desktop.h"
#include "i18n/i18n.h"

namespace {

// Each test gets a new popup host with a multiline Edit child and a status bar built from a
// StatusHost. The host's callbacks read changes_ and captureFailed_, so a test steers the bar by
// changing those members. Field and Visible read results back through the bar's child windows.
class StatusBar : public ::testing::Test {
 protected:
  // COM and i18n are set up once for the whole suite. The "en" language fixes the expected strings
  // in English, including the comma used as the thousands separator.
  static void SetUpTestSuite() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    i18n::Init();
    i18n::SetLanguage(std::string("en"));
  }

  void SetUp() override {
    WNDCLASSW cls{};
    cls.lpfnWndProc = ::DefWindowProcW;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    // The return of RegisterClassW is not checked. In later tests the class already exists, the
    // call fails, and the window is still created from the existing class.
    cls.lpszClassName = L"StatusBarTestHost";
    ::RegisterClassW(&cls);
    // A popup: Wine waits two seconds for a window manager when a captioned window goes away.
    main_ = ::CreateWindowExW(0, L"StatusBarTestHost", L"host", WS_POPUP, 0, 0, 1000, 400, nullptr,
                              nullptr, nullptr, nullptr);
    // ES_MULTILINE lets the text hold CR LF line breaks; ES_NOHIDESEL keeps the selection shown
    // while the edit lacks focus.
    editor_ = ::CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_NOHIDESEL, 0, 0, 900,
                                300, main_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main_ && editor_);
    bars::StatusHost host;
    host.editor = editor_;
    // The lambdas capture this, so every call reads the members' current values rather than their
    // values at set-up time.
    host.changeCounter = [this] { return changes_; };
    host.captureHidingFailed = [this] { return captureFailed_; };
    bar_ = bars::CreateStatusBar(main_, host);
    ASSERT_TRUE(bar_);
    ::ShowWindow(main_, SW_SHOWNOACTIVATE);
    // Places the bar 26 high at y 300, just below the 300-high editor, and refreshes it so the
    // first read sees a laid-out bar.
    Width(900);
  }

  // Destroying the host also destroys its child editor and bar. The guard state is process-wide,
  // so it is reset here to keep one test's settings out of the next.
  void TearDown() override {
    ::DestroyWindow(main_);
    guard::SetCaptureHiding(true);
    guard::SetRegularDesktopUsed(false);
  }

  void Width(int width) {
    ::SetWindowPos(bar_, nullptr, 0, 300, width, 26, SWP_NOZORDER);
    bars::Refresh();
  }
  // Bumps the counter that the host's changeCounter reports, since only that counter tells the bar
  // the text changed.
  void SetText(const wchar_t* text) {
    ::SetWindowTextW(editor_, text);
    ++changes_;
  }
  // Refreshes first, so the field text reflects any state a test has just changed.
  std::wstring Field(int id) {
    bars::Refresh();
    return bars::FieldText(id);
  }
  // Each field is a child of the bar whose control id is its field id.
  bool Visible(int id) { return ::IsWindowVisible(::GetDlgItem(bar_, id)) != FALSE; }

  HWND main_ = nullptr, editor_ = nullptr, bar_ = nullptr;
  std::uint64_t changes_ = 0;
  bool captureFailed_ = false;
};

TEST_F(StatusBar, CaretStandsWhereTheSelectionEnded) {
  SetText(L"first line\r\nsecond\r\nthird line");
  ::SetFocus(editor_);
  ::SendMessageW(editor_, EM_SETSEL, 0, 24);
  EXPECT_EQ(Field(bars::kFieldPosition), L"Ln 3, Col 5, 20 selected");
  // Selected from line 3 column 5 back to the start: the caret is at the start.
  ::SendMessageW(editor_, EM_SETSEL, 24, 0);
  EXPECT_EQ(Field(bars::kFieldPosition), L"Ln 1, Col 1, 20 selected");
  ::SendMessageW(editor_, EM_SETSEL, 12, 12);
  EXPECT_EQ(Field(bars::kFieldPosition), L"Ln 2, Col 1");
  EXPECT_EQ(Field(bars::kFieldSize), L"Lines: 3 \u00B7 Characters: 26");
}

TEST_F(StatusBar, EmojiIsOneColumnAndOneCharacter) {
  // U+1F600 takes two units, so offset 3 lies after it. The emoji still counts as one column and
  // one character.
  SetText(L"a\U0001F600b");
  ::SendMessageW(editor_, EM_SETSEL, 3, 3);
  EXPECT_EQ(Field(bars::kFieldPosition), L"Ln 1, Col 3");
  EXPECT_EQ(Field(bars::kFieldSize), L"Lines: 1 \u00B7 Characters: 3");
}

TEST_F(StatusBar, LargeCountsUseTheThousandsSeparator) {
  std::wstring text(12345, L'x');
  SetText(text.c_str());
  ::SendMessageW(editor_, EM_SETSEL, 12345, 12345);
  // The caret after 12345 units is at column 12346, shown with the "en" thousands separator.
  EXPECT_EQ(Field(bars::kFieldPosition), L"Ln 1, Col 12,346");
  EXPECT_EQ(Field(bars::kFieldSize), L"Lines: 1 \u00B7 Characters: 12,345");
}

TEST_F(StatusBar, ClipboardFieldShowsOnlyWhileGuardedTextIsThere) {
  // Clears any guarded text left from before, so the field starts empty or hidden.
  guard::ClearClipboardIfOurs(main_, 1);
  EXPECT_FALSE(Field(bars::kFieldClipboard).size() && Visible(bars::kFieldClipboard));
  ASSERT_TRUE(guard::CopyText(editor_, L"secret", 6));
  EXPECT_EQ(Field(bars::kFieldClipboard), L"Clipboard clears in 30 s");
  EXPECT_TRUE(Visible(bars::kFieldClipboard));
  // Clears the clipboard with the full attempt count; after a refresh the field is hidden again.
  guard::ClearClipboardIfOurs(main_, guard::kClipboardAttempts);
  bars::Refresh();
  EXPECT_FALSE(Visible(bars::kFieldClipboard));
}

TEST_F(StatusBar, CaptureAndDesktopStates) {
  struct Case {
    bool hiding, failed;
    const wchar_t* text;
  };
  // With hiding off, the failure flag does not change the text. The field stays visible in all
  // four combinations.
  for (Case c : {Case{true, false, L"Hidden from screen capture"}, Case{true, true, L"Can\u2019t hide from screen capture"},
                 Case{false, false, L"Visible to screen capture"}, Case{false, true, L"Visible to screen capture"}}) {
    guard::SetCaptureHiding(c.hiding);
    captureFailed_ = c.failed;
    EXPECT_EQ(Field(bars::kFieldCapture), c.text);
    EXPECT_TRUE(Visible(bars::kFieldCapture));
  }
  EXPECT_FALSE(Visible(bars::kFieldDesktop));
  guard::SetRegularDesktopUsed(true);
  EXPECT_EQ(Field(bars::kFieldDesktop), L"Password was entered on the regular desktop");
  EXPECT_TRUE(Visible(bars::kFieldDesktop));
  // The lock field stays hidden because this host never supplies one.
  EXPECT_FALSE(Visible(bars::kFieldLock)) << "no lock field until the main window provides one";
}

// The message field shows a notice until a busy text replaces it. A new notice ends the busy text,
// and a later busy text wins over that notice. Clearing the busy text with "" shows the notice
// again while it has not expired.
TEST_F(StatusBar, BusyTextWinsOverNotices) {
  bars::Notice("lista.kopie", L"doc copy.exe", true);
  EXPECT_EQ(Field(bars::kFieldMessage), L"Copy saved as \u201Cdoc copy.exe\u201D");
  EXPECT_TRUE(Visible(bars::kFieldMessage));
  bars::SetBusyText("lista.uklada_se");
  EXPECT_EQ(Field(bars::kFieldMessage), L"Saving\u2026");
  bars::Notice("lista.jen_fyzicky");
  EXPECT_EQ(Field(bars::kFieldMessage), L"Copying and selecting only with a physical keyboard or mouse")
      << "a notice ends the busy text";
  bars::SetBusyText("lista.odvozuje_se");
  EXPECT_EQ(Field(bars::kFieldMessage), L"Deriving the key from the password…");
  bars::SetBusyText("");
  EXPECT_EQ(Field(bars::kFieldMessage), L"Copying and selecting only with a physical keyboard or mouse")
      << "the notice has not expired yet";
}

// At 330 the size field is the first one hidden, while position and capture stay visible.
TEST_F(StatusBar, NarrowBarDropsTheSizeFieldFirst) {
  SetText(L"text");
  Width(900);
  EXPECT_TRUE(Visible(bars::kFieldSize));
  Width(330);
  EXPECT_FALSE(Visible(bars::kFieldSize));
  EXPECT_TRUE(Visible(bars::kFieldPosition));
  EXPECT_TRUE(Visible(bars::kFieldCapture));
}

}  // namespace
