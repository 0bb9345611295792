#include "input/menu_tracker.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace input;

// A menu with Copy highlighted, Save under the pointer and mnemonics C (Copy), S (Save) and
// two items on E.
class FakeMenu : public MenuView {
 public:
  unsigned highlighted = 40203;
  unsigned underPointer = 40101;
  unsigned HighlightedCommand() override { return highlighted; }
  unsigned CommandUnderPointer() override { return underPointer; }
  unsigned CommandForMnemonic(char16_t c) override {
    const std::map<char16_t, unsigned> items{{u'C', 40203}, {u'S', 40101}};
    auto it = items.find(c);
    return it == items.end() ? 0 : it->second;
  }
  char16_t CharForKey(unsigned key) override {
    if (key == vk::kReturn) return u'\r';
    return key >= 'A' && key <= 'Z' ? char16_t(key) : 0;
  }
  char16_t Upper(char16_t c) override { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
};

constexpr unsigned kEnter = vk::kReturn, kDown = 0x28;

// Drives one menu session the way the hooks and the menu loop report it.
class Session {
 public:
  explicit Session(bool openedPhysically, bool hooks = true) {
    tracker.Enter(openedPhysically, start);
    tracker.SetHooksInstalled(hooks, hooks);
  }
  // A key press: the low-level hook sees it first, then the menu loop takes the key-down.
  void Key(unsigned key, bool physical, char16_t produces = 0) {
    time += 30;
    tracker.ring().Add(true, key, time, physical);
    Menu(wm::kKeyDown, key);
    if (produces) Menu(wm::kChar, produces);
  }
  void Click(bool physical) {
    for (unsigned message : {wm::kLButtonDown, wm::kLButtonUp}) {
      time += 30;
      tracker.ring().Add(false, message, time, physical);
      Menu(message, 0);
    }
  }
  void Menu(unsigned message, std::uintptr_t wParam, bool remote = false) {
    tracker.OnMenuMessage({message, wParam, time, remote}, menu, now);
  }
  PendingPick Close(std::uint64_t after = 10) { return tracker.Exit(false, now + after, 40); }

  FakeMenu menu;
  MenuPickTracker tracker;
  std::uint32_t start = 1000;
  std::uint32_t time = 1000;
  std::uint64_t now = 90000;
};

TEST(MenuPickTracker, PhysicalSessionsVouchForTheirPick) {
  {
    Session s(true);
    s.Key(kDown, true);
    s.Key(kEnter, true);
    const PendingPick pick = s.Close();
    EXPECT_TRUE(pick.valid);
    EXPECT_EQ(pick.id, 40203u) << "Enter picks the highlighted item";
    EXPECT_EQ(pick.loopCounter, 40u);
  }
  {
    Session s(true);
    s.Click(true);
    const PendingPick pick = s.Close();
    EXPECT_TRUE(pick.valid);
    EXPECT_EQ(pick.id, 40101u) << "a click picks the item under the pointer";
  }
  {
    Session s(true);
    s.Key('C', true, u'c');
    const PendingPick pick = s.Close();
    EXPECT_TRUE(pick.valid);
    EXPECT_EQ(pick.id, 40203u) << "the mnemonic picks its item";
  }
  {
    // Where the menu acts on Enter's character, that character arrives before the menu closes.
    Session s(true);
    s.Key(kEnter, true, u'\r');
    const PendingPick pick = s.Close();
    EXPECT_TRUE(pick.valid);
    EXPECT_EQ(pick.id, 40203u);
  }
}

TEST(MenuPickTracker, AnyForeignInputSpoilsTheSession) {
  struct Case {
    const char* what;
    void (*drive)(Session&);
    bool openedPhysically = true;
    bool hooks = true;
  };
  const Case cases[] = {
      {"injected Enter", [](Session& s) { s.Key(kEnter, false); }},
      {"injected arrow, then physical Enter", [](Session& s) { s.Key(kDown, false); s.Key(kEnter, true); }},
      {"injected click", [](Session& s) { s.Click(false); }},
      {"menu opened by injected input", [](Session& s) { s.Key(kEnter, true); }, false},
      {"injected mnemonic", [](Session& s) { s.Key('C', false, u'c'); }},
      // A character nobody pressed (posted WM_CHAR) does not pick.
      {"posted mnemonic character", [](Session& s) { s.Menu(wm::kChar, u'c'); }},
      {"character of another key", [](Session& s) { s.Key('S', true); s.Menu(wm::kChar, u'c'); }},
      {"Enter followed by a character it did not make",
       [](Session& s) { s.Key(kEnter, true); s.Menu(wm::kChar, u'c'); }},
      {"injected Enter with its character", [](Session& s) { s.Key(kEnter, false, u'\r'); }},
      {"remote session", [](Session& s) { s.Menu(wm::kKeyDown, kEnter, true); }},
      // A key-down the hook never saw, after the menu opened, is not vouched for.
      {"key without a raw event", [](Session& s) { s.time += 50; s.Menu(wm::kKeyDown, kEnter); }},
      {"no hooks, opened by injected input", [](Session& s) { s.Key(kEnter, true); }, false, false},
  };
  for (const Case& c : cases) {
    Session s(c.openedPhysically, c.hooks);
    c.drive(s);
    EXPECT_FALSE(s.Close().valid) << c.what;
  }
}

TEST(MenuPickTracker, PickMustBeFreshAndExact) {
  {
    Session s(true);
    s.Key(kEnter, true);
    EXPECT_TRUE(s.Close(500).valid);
  }
  {
    Session s(true);
    s.Key(kEnter, true);
    EXPECT_FALSE(s.Close(501).valid) << "decided more than 500 ms before the menu closed";
  }
  {
    Session s(true);
    s.Key(kEnter, true);
    s.Key(kDown, true);
    EXPECT_FALSE(s.Close().valid) << "a later key undoes the decision";
  }
  {
    Session s(true);
    s.menu.highlighted = 0;  // a separator or disabled item
    s.Key(kEnter, true);
    EXPECT_FALSE(s.Close().valid);
  }
  {
    Session s(true);
    s.Key(kEnter, true);
    EXPECT_FALSE(s.tracker.Exit(true, s.now + 10, 40).valid) << "exit sent by another thread";
  }
}

TEST(MenuPickTracker, InputQueuedBeforeTheMenuOpenedBelongsToTheOpening) {
  // The click that opened the menu bar arrives before any hook saw it.
  for (bool opened : {true, false}) {
    Session s(opened);
    s.menu.underPointer = 0;
    s.time = s.start - 5;
    s.Menu(wm::kLButtonUp, 0);
    s.time = s.start + 40;
    s.Key(kEnter, true);
    EXPECT_EQ(s.Close().valid, opened);
  }
}

// Opened from the keyboard, the menu posts itself an Enter to open the chosen popup: no hook
// saw that key, and it comes first. Only as the first message, right after the start, does it
// belong to the opening; another program's Enter gets no such pass.
TEST(MenuPickTracker, TheMenusOwnOpeningKeyBelongsToTheOpening) {
  struct Case {
    const char* what;
    bool opened;
    std::uint32_t after;
    bool first;
    bool valid;
  };
  const Case cases[] = {
      {"opened by hand", true, 3, true, true},
      {"opened by another program", false, 3, true, false},
      {"at the end of its window", true, MenuPickTracker::kOpeningMs, true, true},
      {"too late", true, MenuPickTracker::kOpeningMs + 1, true, false},
      {"not the first message", true, 3, false, false},
  };
  for (const Case& c : cases) {
    Session s(c.opened);
    if (!c.first) s.Menu(0x0113 /* WM_TIMER */, 0);
    s.time = s.start + c.after;
    s.Menu(wm::kKeyDown, kEnter);  // posted by the menu: the ring has nothing for it
    s.Menu(wm::kChar, u'\r');      // and the menu's loop makes its character
    s.Key('C', true, u'c');
    EXPECT_EQ(s.Close().valid, c.valid) << c.what;
  }
}

TEST(RawInputRing, MatchesTheOwnEventWithinItsWindow) {
  RawInputRing ring;
  ring.Add(true, 'C', 1000, false);
  ring.Add(true, 'C', 1010, true);
  EXPECT_EQ(ring.Match(true, 'C', 1050), std::optional<bool>(false)) << "oldest first";
  EXPECT_EQ(ring.Match(true, 'C', 1050), std::optional<bool>(true));
  EXPECT_EQ(ring.Match(true, 'C', 1050), std::nullopt) << "each event is used once";

  ring.Add(false, wm::kLButtonDown, 2000, true);
  EXPECT_EQ(ring.Match(true, wm::kLButtonDown, 2000), std::nullopt) << "kinds are kept apart";
  EXPECT_EQ(ring.Match(false, wm::kLButtonDown, 2101), std::nullopt) << "older than 100 ms";
  EXPECT_EQ(ring.Match(false, wm::kLButtonDown, 1999), std::nullopt) << "stamped after the message";
  EXPECT_EQ(ring.Match(false, wm::kLButtonDown, 2100), std::optional<bool>(true));

  // The 32-bit tick counter wraps about every 49.7 days.
  ring.Add(true, 'X', 0xFFFFFFF0u, true);
  EXPECT_EQ(ring.Match(true, 'X', 0x20), std::optional<bool>(true));

  for (unsigned i = 0; i < 40; ++i) ring.Add(true, 'Y', 3000 + i, false);
  ring.ConsumeAll();
  EXPECT_EQ(ring.Match(true, 'Y', 3040), std::nullopt);
}

TEST(RawInputRing, SidesOfModifierKeysAreTheSameKey) {
  EXPECT_EQ(NormaliseKey(vk::kLShift), vk::kShift);
  EXPECT_EQ(NormaliseKey(vk::kRControl), vk::kControl);
  EXPECT_EQ(NormaliseKey(vk::kRMenu), vk::kMenu);
  EXPECT_EQ(NormaliseKey('A'), unsigned('A'));
}

TEST(Mnemonics, CharacterAfterASingleAmpersand) {
  EXPECT_EQ(MnemonicOf(L"&Copy\tCtrl+C"), L'C');
  EXPECT_EQ(MnemonicOf(L"Save &as\u2026"), L'a');
  EXPECT_EQ(MnemonicOf(L"Fish && &Chips"), L'C');
  EXPECT_EQ(MnemonicOf(L"Fish && Chips"), 0);
  EXPECT_EQ(MnemonicOf(L"Trailing &"), 0);
  EXPECT_EQ(MnemonicOf(L"&\u010Cesky"), L'\u010C');
  EXPECT_EQ(MnemonicOf(L""), 0);
}

}  // namespace
