// The menu pick tracker: a command chosen in a menu counts as the person's own only when the
// whole menu session was driven by the physical keyboard or mouse and the last decision (Enter
// on an item, a click on it, its mnemonic) designates exactly the command that arrives.
// Plain logic fed by the Win32 side: the low-level hooks report raw input, the message-filter
// hook reports what the menu's own loop takes, and MenuView answers questions about the menu
// on screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "input/input_rules.h"

namespace input {

// What the tracker asks about the menus on screen; ids are 0 when there is no selectable item.
class MenuView {
 public:
  virtual ~MenuView() = default;
  // The highlighted item of the visible menus of this thread.
  virtual unsigned HighlightedCommand() = 0;
  // The item under the mouse pointer, when the pointer is over one of our menus.
  virtual unsigned CommandUnderPointer() = 0;
  // The item whose mnemonic is `upperChar`, when exactly one item of the visible menu has it.
  virtual unsigned CommandForMnemonic(char16_t upperChar) = 0;
  // The character a key produces (MapVirtualKey), upper-cased; 0 for none.
  virtual char16_t CharForKey(unsigned virtualKey) = 0;
  // Upper-cases a character the way the menu compares mnemonics.
  virtual char16_t Upper(char16_t c) = 0;
};

// One raw input event seen by a low-level hook.
struct RawInput {
  std::uint32_t code = 0;  // normalised virtual key, or the mouse message
  std::uint32_t time = 0;  // the hook's time stamp
  bool keyboard = false;
  bool physical = false;
  bool consumed = true;
};

// The last 32 raw events; a menu message is matched with the event that caused it.
class RawInputRing {
 public:
  static constexpr std::size_t kSize = 32;
  static constexpr std::uint32_t kMatchWindowMs = 100;

  void Add(bool keyboard, std::uint32_t code, std::uint32_t time, bool physical);
  // The physical flag of the oldest unconsumed event of that kind and code at most 100 ms
  // before `time` (the event is consumed), or nothing.
  std::optional<bool> Match(bool keyboard, std::uint32_t code, std::uint32_t time);
  void ConsumeAll();

 private:
  std::array<RawInput, kSize> records_{};
  std::size_t next_ = 0;
};

// Left and right Shift, Ctrl and Alt as the plain keys, as menu messages report them.
unsigned NormaliseKey(unsigned virtualKey);

// The mnemonic of a menu item's text: the character after a single '&' ("&&" stands for a
// literal ampersand); 0 when there is none.
wchar_t MnemonicOf(std::wstring_view text);

// One message the menu's modal loop passed to the message-filter hook.
struct MenuMessage {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::uint32_t time = 0;  // the message's time stamp
  bool remoteSession = false;
};

class MenuPickTracker {
 public:
  // How long after the start the menu's own opening key may arrive.
  static constexpr std::uint32_t kOpeningMs = 500;

  // WM_ENTERMENULOOP.
  void Enter(bool openedPhysically, std::uint32_t startTick);
  // Every message of the menu's loop; `now` is GetTickCount64.
  void OnMenuMessage(const MenuMessage& m, MenuView& view, std::uint64_t now);
  // WM_EXITMENULOOP: the pick that a following command may claim, if any.
  PendingPick Exit(bool sent, std::uint64_t now, std::uint64_t loopCounter);

  bool active() const { return active_; }
  RawInputRing& ring() { return ring_; }
  void SetHooksInstalled(bool keyboard, bool mouse) {
    keyboardHook_ = keyboard;
    mouseHook_ = mouse;
  }
  // The main loop ends a session whose exit never arrived.
  void Abandon();

 private:
  enum class Source { Physical, Foreign, Opening };
  Source SourceOf(bool keyboard, std::uint32_t code, std::uint32_t time);

  RawInputRing ring_;
  bool active_ = false;
  bool openedPhysically_ = false;
  std::uint32_t startTick_ = 0;
  bool initialised_ = false;
  bool allPhysical_ = false;
  bool candidateValid_ = false;
  unsigned candidate_ = 0;
  char16_t expectedChar_ = 0;
  std::uint64_t expectedAt_ = 0;
  bool charKeepsCandidate_ = false;  // the expected character is Enter's own
  std::uint64_t decisionTick_ = 0;
  std::uint64_t count_ = 0;
  bool keyboardHook_ = false;
  bool mouseHook_ = false;
};

}  // namespace input
