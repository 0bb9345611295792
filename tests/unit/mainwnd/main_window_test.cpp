// The main window in-process under Wine: created from a StartInfo, driven with the messages
// Windows would send, read back through its own windows.
#include "mainwnd/main_window.h"

#include <gtest/gtest.h>
#include <ole2.h>

#include <string>

#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/help_windows.h"
#include "ui/theme.h"

namespace {

constexpr wchar_t kSuffix[] = L" \u2013 Hollowbrick Quillcrest";

std::wstring TextOf(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::OleInitialize(nullptr);
    i18n::Init();
  }

  void TearDown() override {
    mainwnd::Destroy();
    Pump();
  }

  bool Open(const std::wstring& text, bool hasPassword = false) {
    mainwnd::StartInfo start;
    start.path = L"C:\\docs\\notes.exe";
    start.documentName = L"notes";
    start.hasPassword = hasPassword;
    start.text.Assign(text.data(), text.size());
    start.showCommand = SW_SHOWNORMAL;
    const bool created = mainwnd::Create(start);
    Pump();
    return created;
  }

  // Dispatches what is queued; remembers a WM_QUIT.
  void Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quitCode_ = static_cast<int>(message.wParam);
        continue;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  HWND Main() const { return ::FindWindowW(L"Quillcrest.Main", nullptr); }
  HWND Editor() const { return ::GetDlgItem(Main(), IDC_EDITOR); }
  std::wstring Title() const { return TextOf(Main()); }
  std::wstring Text() const { return TextOf(Editor()); }

  void Type(const wchar_t* text) {
    for (; *text; ++text) ::SendMessageW(Editor(), WM_CHAR, *text, 1);
  }

  std::pair<DWORD, DWORD> Selection() const {
    DWORD start = 0, end = 0;
    ::SendMessageW(Editor(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  SIZE OuterSize() const {
    RECT r{};
    ::GetWindowRect(Main(), &r);
    return {r.right - r.left, r.bottom - r.top};
  }

  int quitCode_ = -1;
};

TEST_F(MainWindowTest, OpensWithTheTextTheMenusAndAnUnmarkedTitle) {
  HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, nullptr);
  ASSERT_NE(mapping, nullptr);
  void* slot = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 8);
  ASSERT_NE(slot, nullptr);
  mainwnd::SetInstanceSlot(mapping, slot);

  ASSERT_TRUE(Open(L"first line\r\nsecond line"));
  EXPECT_EQ(Title(), std::wstring(L"notes") + kSuffix);
  EXPECT_EQ(Text(), L"first line\r\nsecond line");
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0}));
  EXPECT_EQ(*static_cast<volatile ULONGLONG*>(slot), reinterpret_cast<UINT_PTR>(Main()));
  mainwnd::ReleaseInstanceSlot();

  const SIZE size = OuterSize();
  EXPECT_EQ(size.cx, 780);
  EXPECT_EQ(size.cy, 580);

  // The menu bar is translated and starts without the Donate popup.
  HMENU bar = ::GetMenu(Main());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(::GetMenuItemCount(bar), 5);
  wchar_t label[64] = {};
  ::GetMenuStringW(bar, 0, label, 64, MF_BYPOSITION);
  EXPECT_STREQ(label, L"&File");
  ::GetMenuStringW(bar, IDM_SAVE, label, 64, MF_BYCOMMAND);
  EXPECT_STREQ(label, L"&Save\tCtrl+S");
  ::GetMenuStringW(bar, IDM_CHANGE_PASSWORD, label, 64, MF_BYCOMMAND);
  EXPECT_STREQ(label, L"Set &password\u2026") << "a document without password offers to set one";
  EXPECT_EQ(::GetFocus(), Editor());
}

TEST_F(MainWindowTest, TypingMarksTheTitleAndUndoRestoresTextAndSelection) {
  ASSERT_TRUE(Open(L"x"));
  ::SendMessageW(Editor(), EM_SETSEL, 1, 1);
  Type(L"yz");
  EXPECT_EQ(Title(), std::wstring(L"\u2022 notes") + kSuffix);
  ::SendMessageW(Editor(), EM_SETSEL, 0, 3);
  Type(L"Q");
  EXPECT_EQ(Text(), L"Q");

  EXPECT_EQ(::SendMessageW(Editor(), EM_UNDO, 0, 0), 1);
  EXPECT_EQ(Text(), L"xyz");
  EXPECT_EQ(Selection(), std::make_pair(DWORD{3}, DWORD{3}));
  mainwnd::Command(IDM_UNDO, true);
  EXPECT_EQ(Text(), L"xy");
  ::SendMessageW(Editor(), WM_UNDO, 0, 0);
  EXPECT_EQ(Text(), L"x");
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0})) << "back at the loaded text, caret at the start";
  mainwnd::Command(IDM_UNDO, true);
  EXPECT_EQ(Text(), L"x") << "nothing before the loaded text";
  EXPECT_EQ(Title(), std::wstring(L"\u2022 notes") + kSuffix) << "undoing is a change too";
}

TEST_F(MainWindowTest, ResizingByHandMarksTheSettingsButADpiChangeDoesNot) {
  ASSERT_TRUE(Open(L"text", /*hasPassword=*/true));
  EXPECT_EQ(Title(), std::wstring(L"notes") + kSuffix);

  // A DPI change moves and sizes the window to the suggested rectangle: the program's own.
  RECT suggested{100, 100, 1100, 850};
  ::SendMessageW(Main(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(OuterSize().cx, 1000);
  EXPECT_EQ(Title(), std::wstring(L"notes") + kSuffix);

  // Moving is not resizing.
  ::SetWindowPos(Main(), nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Title(), std::wstring(L"notes") + kSuffix);

  // Anyone else's size change is the user's.
  ::SetWindowPos(Main(), nullptr, 0, 0, 900, 650, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Title(), std::wstring(L"\u2022 notes") + kSuffix);
}

TEST_F(MainWindowTest, WithoutPasswordAResizeLeavesTheTitleAlone) {
  ASSERT_TRUE(Open(L""));
  ::SetWindowPos(Main(), nullptr, 0, 0, 900, 650, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Title(), std::wstring(L"notes") + kSuffix);
}

TEST_F(MainWindowTest, ShutdownIsBlockedOnlyWhileChangesAreUnsaved) {
  ASSERT_TRUE(Open(L""));
  EXPECT_EQ(::SendMessageW(Main(), WM_QUERYENDSESSION, 0, 0), TRUE);
  Type(L"unsaved");
  EXPECT_EQ(::SendMessageW(Main(), WM_QUERYENDSESSION, 0, 0), FALSE);

  // Shutdown cancelled: the window stays.
  ::SendMessageW(Main(), WM_ENDSESSION, FALSE, 0);
  ASSERT_NE(Main(), nullptr);
  EXPECT_FALSE(mainwnd::SessionEnded());

  // Windows ends the session anyway: the window goes and the loop ends with 1.
  ::SendMessageW(Main(), WM_ENDSESSION, TRUE, 0);
  Pump();
  EXPECT_EQ(Main(), nullptr);
  EXPECT_TRUE(mainwnd::SessionEnded());
  EXPECT_EQ(quitCode_, 1);
}

TEST_F(MainWindowTest, CommandsWaitForADisabledWindowAndRevealingOnesForPhysicalInput) {
  ASSERT_TRUE(Open(L"hello"));
  mainwnd::Command(IDM_SELECT_ALL, /*physical=*/false);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0}));
  mainwnd::Command(IDM_SELECT_ALL, /*physical=*/true);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{5}));

  ::SendMessageW(Editor(), EM_SETSEL, 0, 0);
  ::EnableWindow(Main(), FALSE);  // as while a modal dialog is open
  mainwnd::Command(IDM_SELECT_ALL, true);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0}));
  ::EnableWindow(Main(), TRUE);

  // A menu command sent from another thread (as another program would) is never the person's
  // own: Select all needs physical input and stays undone.
  HWND main = Main();
  HANDLE sender = ::CreateThread(
      nullptr, 0,
      [](LPVOID window) -> DWORD {
        ::SendMessageW(static_cast<HWND>(window), WM_COMMAND, MAKEWPARAM(IDM_SELECT_ALL, 0), 0);
        return 0;
      },
      main, 0, nullptr);
  ASSERT_NE(sender, nullptr);
  while (::MsgWaitForMultipleObjects(1, &sender, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) Pump();
  ::CloseHandle(sender);
  EXPECT_EQ(Selection(), std::make_pair(DWORD{0}, DWORD{0}));
}

TEST_F(MainWindowTest, DestroyEndsQuietlyWhileClosingEndsTheLoop) {
  ASSERT_TRUE(Open(L"a"));
  mainwnd::Destroy();
  Pump();
  EXPECT_EQ(Main(), nullptr);
  EXPECT_EQ(quitCode_, -1) << "no WM_QUIT after a programmatic destruction";

  ASSERT_TRUE(Open(L"b"));
  ::PostMessageW(Main(), WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
  EXPECT_EQ(mainwnd::RunMessageLoop(), 1);
  EXPECT_EQ(Main(), nullptr);
  EXPECT_FALSE(mainwnd::WasLocked());
  EXPECT_FALSE(mainwnd::SessionEnded());
}

// ---- The menus of the dark theme and the donation page ----

theme::Mode g_mode = theme::Mode::Light;
theme::Mode ForcedMode() { return g_mode; }

bool OwnerDrawn(HMENU menu, UINT position) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_FTYPE;
  return ::GetMenuItemInfoW(menu, position, TRUE, &info) && (info.fType & MFT_OWNERDRAW) != 0;
}

class DarkMenuTest : public MainWindowTest {
 protected:
  void SetMode(theme::Mode mode) {
    g_mode = mode;
    theme::SetModeProbeForTesting(&ForcedMode);
    theme::Refresh();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    theme::SetModeProbeForTesting(nullptr);
    theme::Refresh();
  }
  // The Edit popup (second of the bar).
  HMENU EditPopup() const { return ::GetSubMenu(::GetMenu(Main()), 1); }
};

TEST_F(DarkMenuTest, DarkItemsAreOwnerDrawnAndFollowAThemeSwitch) {
  SetMode(theme::Mode::Dark);
  ASSERT_TRUE(Open(L"alpha beta"));
  HMENU bar = ::GetMenu(Main());
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i) EXPECT_TRUE(OwnerDrawn(bar, i)) << i;
  HMENU edit = EditPopup();
  for (int i = 0; i < ::GetMenuItemCount(edit); ++i) EXPECT_TRUE(OwnerDrawn(edit, i)) << i;
  // The texts stay with the items: screen readers and the mnemonic search read them.
  wchar_t text[64] = {};
  ::GetMenuStringW(bar, 1, text, 64, MF_BYPOSITION);
  EXPECT_STREQ(text, L"&Edit");

  // Windows asks the owner for the mnemonic of owner-drawn items: "Select &all".
  const LRESULT chosen = ::SendMessageW(Main(), WM_MENUCHAR, MAKEWPARAM(L'A', MF_POPUP), reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(HIWORD(chosen), MNC_EXECUTE);
  EXPECT_EQ(::GetMenuItemID(edit, LOWORD(chosen)), static_cast<UINT>(IDM_SELECT_ALL));
  // A grayed item (Cut, nothing selected) and an unknown letter choose nothing.
  EXPECT_NE(HIWORD(::SendMessageW(Main(), WM_MENUCHAR, MAKEWPARAM(L't', MF_POPUP), reinterpret_cast<LPARAM>(edit))),
            MNC_EXECUTE);
  EXPECT_NE(HIWORD(::SendMessageW(Main(), WM_MENUCHAR, MAKEWPARAM(L'q', MF_POPUP), reinterpret_cast<LPARAM>(edit))),
            MNC_EXECUTE);
  // Item data that is not one of ours is not drawn from.
  DRAWITEMSTRUCT foreign{};
  foreign.CtlType = ODT_MENU;
  foreign.itemData = 0x12345678;
  EXPECT_EQ(::SendMessageW(Main(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&foreign)), 0);

  // Light: the bar is built again with ordinary items.
  SetMode(theme::Mode::Light);
  ::SendMessageW(Main(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  Pump();
  bar = ::GetMenu(Main());
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i) EXPECT_FALSE(OwnerDrawn(bar, i)) << i;
  edit = EditPopup();
  for (int i = 0; i < ::GetMenuItemCount(edit); ++i) EXPECT_FALSE(OwnerDrawn(edit, i)) << i;
  EXPECT_NE(HIWORD(::SendMessageW(Main(), WM_MENUCHAR, MAKEWPARAM(L'a', MF_POPUP), reinterpret_cast<LPARAM>(edit))),
            MNC_EXECUTE);

  // And dark again, the same way.
  SetMode(theme::Mode::Dark);
  ::SendMessageW(Main(), WM_THEMECHANGED, 0, 0);
  Pump();
  EXPECT_TRUE(OwnerDrawn(::GetMenu(Main()), 0));
  EXPECT_TRUE(OwnerDrawn(EditPopup(), 0));
}

// This test program links the test build's donation pages, which come from the environment.
TEST(DonationPage, CzechOpensTheCzechPageOnTheDomainTheMenuNames) {
  i18n::Init();
  const std::wstring general = L"https://give.quillcrest.test/donate";
  const std::wstring czech = L"https://give.quillcrest.test/cs/podpora";
  struct Case {
    const char* tag;
    const wchar_t* czechPage;  // nullptr: the build has no Czech page
    const std::wstring& want;
  };
  const Case cases[] = {{"cs", czech.c_str(), czech},   {"en", czech.c_str(), general}, {"de", czech.c_str(), general},
                        {"ja", czech.c_str(), general}, {"cs", nullptr, general}};
  ::SetEnvironmentVariableW(L"QC_TEST_DONATION_PAGE", general.c_str());
  for (const Case& c : cases) {
    ::SetEnvironmentVariableW(L"QC_TEST_DONATION_PAGE_CS", c.czechPage);
    i18n::SetLanguage(std::string(c.tag));
    EXPECT_TRUE(mainwnd::DonationAvailable()) << c.tag;
    EXPECT_EQ(mainwnd::DonationPage(), c.want) << c.tag;
    // "Donate on {domain}" names the site the page is on, in every language.
    EXPECT_EQ(mainwnd::DonationDomain(), L"give.quillcrest.test") << c.tag;
  }
  // A build without a page has no Donate at all.
  ::SetEnvironmentVariableW(L"QC_TEST_DONATION_PAGE", nullptr);
  ::SetEnvironmentVariableW(L"QC_TEST_DONATION_PAGE_CS", nullptr);
  EXPECT_FALSE(mainwnd::DonationAvailable());
  i18n::SetLanguage(std::nullopt);
}

}  // namespace
