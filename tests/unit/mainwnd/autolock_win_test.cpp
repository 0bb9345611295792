// The automatic lock in-process under Wine: a main window created from a StartInfo, locked by
// the command, the session notification and the timer, read back through the status bar.
// A lock of a document without changes needs no save, so nothing here writes a file.
#include "mainwnd/autolock.h"

#include <gtest/gtest.h>
#include <ole2.h>
#include <wtsapi32.h>

#include <string>

#include "bars/status_bar.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/main_window.h"
#include "mainwnd/menus.h"
#include "mainwnd/state.h"

namespace {

class AutoLockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::OleInitialize(nullptr);
    i18n::Init();
  }

  void TearDown() override {
    mainwnd::Destroy();
    Pump();
  }

  bool Open(bool hasPassword, int lockMinutes) {
    mainwnd::StartInfo start;
    start.path = L"C:\\docs\\notes.exe";
    start.documentName = L"notes";
    start.hasPassword = hasPassword;
    start.lockMinutes = lockMinutes;
    const std::wstring text = L"kept safe";
    start.text.Assign(text.data(), text.size());
    start.showCommand = SW_SHOWNORMAL;
    const bool created = mainwnd::Create(start);
    Pump();
    return created;
  }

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
  void Tick() { ::SendMessageW(Main(), WM_TIMER, 1, 0); }
  std::wstring LockField() {
    bars::Refresh();
    return bars::FieldText(bars::kFieldLock);
  }

  int quitCode_ = -1;
};

TEST_F(AutoLockTest, LockNowEndsAnUnchangedDocumentAsLocked) {
  ASSERT_TRUE(Open(true, 10));
  EXPECT_EQ(LockField(), L"Locks in 10 min");
  mainwnd::Command(IDM_LOCK_NOW, /*physical=*/false);  // also when another program asks
  Pump();
  EXPECT_EQ(Main(), nullptr);
  EXPECT_TRUE(mainwnd::WasLocked());
  EXPECT_EQ(quitCode_, 1) << "the message loop ends, and the session starts the program again";
}

TEST_F(AutoLockTest, SessionLockUnderADialogWaitsForItToClose) {
  ASSERT_TRUE(Open(true, 30));
  ::SendMessageW(Main(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
  ::SendMessageW(Main(), WM_WTSSESSION_CHANGE, WTS_REMOTE_DISCONNECT, 0);
  EXPECT_NE(Main(), nullptr) << "only the lock of the session locks";

  ::EnableWindow(Main(), FALSE);  // as while a modal dialog is open
  ::SendMessageW(Main(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  ASSERT_NE(Main(), nullptr);
  EXPECT_EQ(LockField(), L"Locks when the dialog closes");
  Tick();
  ASSERT_NE(Main(), nullptr) << "the dialog is still open";
  EXPECT_FALSE(mainwnd::WasLocked());

  ::EnableWindow(Main(), TRUE);
  Tick();
  Pump();
  EXPECT_EQ(Main(), nullptr);
  EXPECT_TRUE(mainwnd::WasLocked());
}

// Windows may refuse the registration at first (the session service still starting): every
// tick asks again, since until it succeeds the session lock would not lock the document.
TEST_F(AutoLockTest, RefusedSessionNotificationsAreAskedForAgainEverySecond) {
  ASSERT_TRUE(Open(true, 30));
  ASSERT_TRUE(mainwnd::State().sessionNotifications) << "registered with the window";
  ::WTSUnRegisterSessionNotification(Main());
  mainwnd::State().sessionNotifications = false;  // as after a refused registration
  Tick();
  EXPECT_TRUE(mainwnd::State().sessionNotifications);
  ::SendMessageW(Main(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  Pump();
  EXPECT_EQ(Main(), nullptr);
  EXPECT_TRUE(mainwnd::WasLocked());
}

TEST_F(AutoLockTest, DocumentWithoutPasswordNeverLocks) {
  ASSERT_TRUE(Open(false, 5));
  EXPECT_EQ(LockField(), L"No password");
  mainwnd::Command(IDM_LOCK_NOW, true);
  ::SendMessageW(Main(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  Tick();
  Pump();
  ASSERT_NE(Main(), nullptr);
  EXPECT_FALSE(mainwnd::WasLocked());
  EXPECT_EQ(LockField(), L"No password");
}

// The interval items of the lock menu and the Security menu: the current interval is checked,
// one the menu does not offer is shown as the document's own, and a choice becomes a setting.
TEST_F(AutoLockTest, IntervalItemsShowAndChangeTheDocumentsSetting) {
  ASSERT_TRUE(Open(true, 7));
  EXPECT_EQ(LockField(), L"Locks in 7 min");

  auto lockMenu = [] {
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_LOCK_MENU));
    HMENU popup = ::GetSubMenu(menu, 0);
    mainwnd::TranslateMenu(popup);
    mainwnd::SetupPopup(popup);
    return menu;
  };
  auto checked = [](HMENU menu, UINT id) { return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
  auto label = [](HMENU menu, UINT id) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, id, text, 128, MF_BYCOMMAND);
    return std::wstring(text);
  };

  HMENU menu = lockMenu();
  HMENU popup = ::GetSubMenu(menu, 0);
  EXPECT_EQ(label(popup, IDM_LOCK_NOW), L"&Lock now\tCtrl+L");
  EXPECT_EQ(::GetMenuState(popup, IDM_LOCK_NOW, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(label(popup, IDM_LOCK_FROM_DOCUMENT), L"After 7 minutes of inactivity (from document)");
  EXPECT_EQ(::GetMenuItemID(popup, 5), static_cast<UINT>(IDM_LOCK_FROM_DOCUMENT)) << "right after 30 minutes";
  EXPECT_TRUE(checked(popup, IDM_LOCK_FROM_DOCUMENT));
  for (UINT id : {IDM_LOCK_5, IDM_LOCK_10, IDM_LOCK_30, IDM_LOCK_NEVER}) EXPECT_FALSE(checked(popup, id)) << id;
  ::DestroyMenu(menu);

  mainwnd::Command(IDM_LOCK_5, true);
  EXPECT_EQ(LockField(), L"Locks in 5 min");
  EXPECT_NE(::GetWindowTextLengthW(Main()), 0);
  wchar_t title[128] = {};
  ::GetWindowTextW(Main(), title, 128);
  EXPECT_EQ(title[0], L'\u2022') << "a changed setting of a document with a password is unsaved: " << title;

  menu = lockMenu();
  popup = ::GetSubMenu(menu, 0);
  EXPECT_EQ(::GetMenuState(popup, IDM_LOCK_FROM_DOCUMENT, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_TRUE(checked(popup, IDM_LOCK_5));
  EXPECT_FALSE(checked(popup, IDM_LOCK_10));
  ::DestroyMenu(menu);

  mainwnd::Command(IDM_LOCK_NEVER, true);
  EXPECT_EQ(LockField(), L"Automatic lock off");
  mainwnd::Command(IDM_LOCK_FROM_DOCUMENT, true);  // changes nothing
  EXPECT_EQ(LockField(), L"Automatic lock off");

  // The Security menu's submenu follows the same rules.
  HMENU bar = ::GetMenu(Main());
  mainwnd::SetupPopup(::GetSubMenu(bar, 2));
  EXPECT_TRUE(checked(bar, IDM_LOCK_NEVER));
  EXPECT_FALSE(checked(bar, IDM_LOCK_5));
}

}  // namespace
