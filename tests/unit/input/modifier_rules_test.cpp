/*
 * Checks the pure modifier rules. ModifierKeyOf names the left or right modifier behind a message
 * or hook event. ModifierOrigins combines what the message queue and the hook each reported, to
 * judge whether the person holds a key and which modifier classes are foreign.
 * WithoutForeignModifiers rewrites a key or mouse message as if the foreign classes were up, and
 * ClearModifiers drops them from a 256-byte key-state array. Down builds the held-key mask that
 * ForeignHeld takes.
 */
#include "input/modifier_rules.h"

#include <gtest/gtest.h>

#include "input/input_rules.h"

namespace {

using namespace input;

// Each key's bit is 1 shifted by its enum value, so Down(LeftCtrl) | Down(RightCtrl) marks both
// Ctrl keys held. Each ModifierKey value must stay below 32 for the shift to be defined.
constexpr unsigned Down(ModifierKey key) { return 1u << static_cast<unsigned>(key); }

// The generic Shift code is split by scan code (0x2A left, 0x36 right). Generic Ctrl and Alt are
// split by the extended flag instead. Side-specific codes keep their side even when the other
// fields disagree, and non-modifiers, including the extended Left arrow, give nullopt.
TEST(ModifierKeys, MessagesAndHookEventsNameTheSameKeys) {
  struct Case {
    unsigned virtualKey, scan;
    bool extended;
    std::optional<ModifierKey> want;
  };
  const Case cases[] = {
      {vk::kShift, 0x2A, false, ModifierKey::LeftShift},  {vk::kShift, 0x36, false, ModifierKey::RightShift},
      {vk::kControl, 0x1D, false, ModifierKey::LeftCtrl}, {vk::kControl, 0x1D, true, ModifierKey::RightCtrl},
      {vk::kMenu, 0x38, false, ModifierKey::LeftAlt},     {vk::kMenu, 0x38, true, ModifierKey::RightAlt},
      {vk::kRShift, 0x36, false, ModifierKey::RightShift}, {vk::kLControl, 0x1D, false, ModifierKey::LeftCtrl},
      {vk::kRMenu, 0x38, true, ModifierKey::RightAlt},    {'A', 0x1E, false, std::nullopt},
      {0x25 /* Left */, 0x4B, true, std::nullopt},
  };
  // Streaming the virtual key code names the failing row.
  for (const Case& c : cases) EXPECT_EQ(ModifierKeyOf(c.virtualKey, c.scan, c.extended), c.want) << c.virtualKey;
}

// Two sources, each blind in its own way; a key counts as the person's only when neither saw it
// injected and one saw it pressed by hand.
TEST(ModifierOrigins, AModifierIsThePersonsOnlyWhenNoSourceSawItInjected) {
  // Seen is what one source reported for LeftCtrl; None means that source never reported it at
  // all.
  enum Seen { None, Physical, Injected };
  struct Case {
    const char* what;
    Seen queue, hook;
    bool person;
  };
  const Case cases[] = {
      {"pressed by hand in the window", Physical, Physical, true},
      {"held before the window got the focus", None, Physical, true},
      {"hook dropped by Windows", Physical, None, true},
      {"injected", Injected, Injected, false},
      {"injected while another program had the focus", None, Injected, false},
      {"stale press by hand, injected since", Physical, Injected, false},
      {"queue saw an injection the hook missed", Injected, Physical, false},
      {"nobody saw it pressed", None, None, false},
  };
  for (const Case& c : cases) {
    ModifierOrigins origins;
    // The queue's last argument means "by hand", the hook's means "injected", so the two calls
    // pass opposite tests of the same Seen value.
    if (c.queue != None) origins.FromQueue(ModifierKey::LeftCtrl, true, c.queue == Physical);
    if (c.hook != None) origins.FromHook(ModifierKey::LeftCtrl, true, c.hook == Injected);
    EXPECT_EQ(origins.PressedByPerson(ModifierKey::LeftCtrl), c.person) << c.what;
  }
}

// A release reported by both sources leaves nothing that vouches for the key. Each Forget call
// drops one source's knowledge, so a key known only to that source no longer counts as the
// person's.
TEST(ModifierOrigins, ReleasesAndLostSourcesForgetWhatWasKnown) {
  ModifierOrigins origins;
  origins.FromQueue(ModifierKey::LeftShift, true, true);
  origins.FromHook(ModifierKey::LeftShift, true, false);
  origins.FromQueue(ModifierKey::LeftShift, false, true);
  origins.FromHook(ModifierKey::LeftShift, false, false);
  EXPECT_FALSE(origins.PressedByPerson(ModifierKey::LeftShift)) << "a released key vouches for nothing";

  origins.FromQueue(ModifierKey::RightCtrl, true, true);
  origins.ForgetQueue();
  EXPECT_FALSE(origins.PressedByPerson(ModifierKey::RightCtrl)) << "the focus went elsewhere";

  origins.FromHook(ModifierKey::LeftAlt, true, false);
  origins.ForgetHook();
  EXPECT_FALSE(origins.PressedByPerson(ModifierKey::LeftAlt)) << "the hook was dropped";
}

// A class is foreign when some held key of it is not the person's and no held key of it is.
// RightAlt belongs to the person, so Alt drops out of the mixed case. RightShift was never
// reported, so it counts as not the person's.
TEST(ModifierOrigins, AClassIsForeignOnlyWhenThePersonHoldsNoKeyOfIt) {
  ModifierOrigins origins;
  origins.FromQueue(ModifierKey::LeftCtrl, true, false);   // another program's Ctrl
  origins.FromQueue(ModifierKey::RightCtrl, true, true);   // the person's
  origins.FromQueue(ModifierKey::LeftShift, true, false);  // another program's Shift
  origins.FromQueue(ModifierKey::RightAlt, true, true);    // the person's AltGr

  EXPECT_EQ(origins.ForeignHeld(0), 0u) << "nothing down";
  EXPECT_EQ(origins.ForeignHeld(Down(ModifierKey::LeftCtrl)), mods::kCtrl);
  EXPECT_EQ(origins.ForeignHeld(Down(ModifierKey::LeftCtrl) | Down(ModifierKey::RightCtrl)), 0u)
      << "the person's own Ctrl keeps Ctrl";
  EXPECT_EQ(origins.ForeignHeld(Down(ModifierKey::LeftShift) | Down(ModifierKey::RightAlt)), mods::kShift);
  EXPECT_EQ(origins.ForeignHeld(Down(ModifierKey::RightShift)), mods::kShift) << "a key nobody saw pressed";
}

// One row gives the incoming message, wParam, lParam and the foreign class mask. It also gives the
// UnheldMessage expected back, whose last two values are the classes to clear and a bool.
struct KeyCase {
  const char* what;
  unsigned message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  unsigned foreign;
  UnheldMessage want;
};

TEST(ForeignModifiers, KeysAndClicksAreJudgedAsIfTheyWereUp) {
  // Bit 29 of a key message's lParam is the Windows context code that is set while Alt is down.
  constexpr std::intptr_t kAlt = 1 << 29;
  // The mouse wheel message, used as one the rules leave alone.
  constexpr unsigned kWheel = 0x020A;
  // Under a foreign Alt, a system key carrying bit 29 becomes a plain key with the bit removed
  // (kAlt | 1 becomes 1). F10 lacks the bit and stays a system key. For clicks, MK_SHIFT and
  // MK_CONTROL of foreign classes are stripped from wParam, while the non-client hit test is kept.
  // Characters and unknown messages pass with nothing to clear.
  const KeyCase cases[] = {
      {"no foreign modifier", wm::kKeyDown, 'A', 1, 0, {wm::kKeyDown, 'A', 1, 0, false}},
      {"A under an injected Ctrl", wm::kKeyDown, 'A', 1, mods::kCtrl, {wm::kKeyDown, 'A', 1, mods::kCtrl, true}},
      {"its key up", wm::kKeyUp, 'A', 1, mods::kCtrl, {wm::kKeyUp, 'A', 1, mods::kCtrl, false}},
      {"Right under an injected Shift", wm::kKeyDown, 0x27, 1, mods::kShift,
       {wm::kKeyDown, 0x27, 1, mods::kShift, true}},
      {"the person's own Shift under an injected Ctrl", wm::kKeyDown, vk::kShift, 1, mods::kCtrl,
       {wm::kKeyDown, vk::kShift, 1, mods::kCtrl, false}},
      {"E under an injected Alt is a plain E", wm::kSysKeyDown, 'E', kAlt | 1, mods::kAlt,
       {wm::kKeyDown, 'E', 1, mods::kAlt, true}},
      {"and so is its release", wm::kSysKeyUp, 'E', kAlt | 1, mods::kAlt, {wm::kKeyUp, 'E', 1, mods::kAlt, false}},
      {"F10 is a system key without Alt", wm::kSysKeyDown, 0x79, 1, mods::kAlt,
       {wm::kSysKeyDown, 0x79, 1, mods::kAlt, true}},
      {"a system key under the person's Alt stays", wm::kSysKeyDown, 'E', kAlt | 1, mods::kCtrl,
       {wm::kSysKeyDown, 'E', kAlt | 1, mods::kCtrl, true}},
      {"click under an injected Shift", wm::kLButtonDown, kMkShift | 1, 0x00100010, mods::kShift,
       {wm::kLButtonDown, 1, 0x00100010, mods::kShift, true}},
      {"double click under an injected Ctrl", wm::kLButtonDblClk, kMkControl | kMkShift | 1, 0, mods::kCtrl,
       {wm::kLButtonDblClk, kMkShift | 1, 0, mods::kCtrl, true}},
      {"drag under an injected Shift", wm::kMouseMove, kMkShift | 1, 0, mods::kShift,
       {wm::kMouseMove, 1, 0, mods::kShift, false}},
      {"button up", wm::kLButtonUp, kMkShift, 0, mods::kShift, {wm::kLButtonUp, 0, 0, mods::kShift, false}},
      {"click under an injected Alt changes nothing a click means", wm::kLButtonDown, 1, 0, mods::kAlt,
       {wm::kLButtonDown, 1, 0, mods::kAlt, false}},
      {"title bar click keeps its hit test", wm::kNcLButtonDown, 2, 0, mods::kShift | mods::kCtrl,
       {wm::kNcLButtonDown, 2, 0, mods::kShift | mods::kCtrl, false}},
      {"a character is judged with its key", wm::kChar, 1, 0, mods::kCtrl, {wm::kChar, 1, 0, 0, false}},
      {"other messages pass", kWheel, kMkShift, 0, mods::kShift, {kWheel, kMkShift, 0, 0, false}},
  };
  for (const KeyCase& c : cases) {
    // Each of the five fields is compared on its own, so a failure names both the field and the
    // row.
    const UnheldMessage got = WithoutForeignModifiers(c.message, c.wParam, c.lParam, c.foreign);
    EXPECT_EQ(got.message, c.want.message) << c.what;
    EXPECT_EQ(got.wParam, c.want.wParam) << c.what;
    EXPECT_EQ(got.lParam, c.want.lParam) << c.what;
    EXPECT_EQ(got.clear, c.want.clear) << c.what;
    EXPECT_EQ(got.notice, c.want.notice) << c.what;
  }
}

// Only the down bit 0x80 of the generic and side-specific codes of each class in the mask is
// cleared. The toggle bit 0x01 survives, so a Control entry of 0x81 ends as 0x01. Alt codes, 'A'
// and index 0x14 keep their values.
TEST(ForeignModifiers, ClearingLeavesOtherKeysAndToggleStates) {
  std::array<std::uint8_t, 256> keys{};
  for (unsigned k : {vk::kShift, vk::kLShift, vk::kControl, vk::kRControl, vk::kMenu, vk::kLMenu, unsigned{'A'}})
    keys[k] = 0x80;
  keys[0x14] = 0x01;            // Caps Lock on
  keys[vk::kControl] |= 0x01;   // a toggle bit that must survive
  ClearModifiers(keys, mods::kCtrl | mods::kShift);
  EXPECT_EQ(keys[vk::kShift], 0);
  EXPECT_EQ(keys[vk::kLShift], 0);
  EXPECT_EQ(keys[vk::kControl], 0x01);
  EXPECT_EQ(keys[vk::kRControl], 0);
  EXPECT_EQ(keys[vk::kMenu], 0x80);
  EXPECT_EQ(keys[vk::kLMenu], 0x80);
  EXPECT_EQ(keys['A'], 0x80);
  EXPECT_EQ(keys[0x14], 0x01);
}

}  // namespace
