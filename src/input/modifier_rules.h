// Who holds Shift, Ctrl and Alt. Another program can press a modifier with SendInput and leave
// it held; Windows then combines it with the person's own keys and clicks, so that a physical A
// and C become select-all and copy, and a physical arrow or click becomes a selection. The
// filter therefore judges every key and click with only the modifiers the person pressed
// physically: the rest count as up. No windows.h here; the key numbers are checked against
// windows.h by the Windows unit tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace input {

// Modifier classes as a bit mask.
namespace mods {
constexpr unsigned kShift = 1;
constexpr unsigned kCtrl = 2;
constexpr unsigned kAlt = 4;
}  // namespace mods

// The key flags of client-area mouse messages (MK_SHIFT, MK_CONTROL).
constexpr std::uintptr_t kMkShift = 0x0004;
constexpr std::uintptr_t kMkControl = 0x0008;

// The six modifier keys.
enum class ModifierKey : unsigned { LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt };
constexpr std::size_t kModifierKeyCount = 6;

// Its class (mods::*) and its own virtual key (VK_LSHIFT ... VK_RMENU).
unsigned ClassOf(ModifierKey key);
unsigned SideVirtualKey(ModifierKey key);

// Which modifier key a key message or low-level event is about, if any. Low-level events name
// the side in the virtual key; key messages say Shift, Ctrl or Alt, and the side is in the scan
// code (right Shift is 0x36) or the extended-key flag (right Ctrl and Alt).
std::optional<ModifierKey> ModifierKeyOf(unsigned virtualKey, unsigned scanCode, bool extended);

// Who pressed a key that is down.
enum class KeyOrigin : std::uint8_t { Unknown, Physical, Injected };

// What the filter knows about the presses of the six keys, from two sources. The messages the
// thread takes from its queue are in step with the key state a message is judged with, but they
// miss every key pressed while another program had the focus. The low-level keyboard hook sees
// every key, but runs ahead of the queue, and Windows drops it without notice when it answers
// too slowly. A key counts as the person's when neither source saw it injected and at least one
// saw it pressed physically.
class ModifierOrigins {
 public:
  // A key message of a modifier taken from the queue by any loop of the thread.
  void FromQueue(ModifierKey key, bool down, bool physical);
  // An event of the low-level hook.
  void FromHook(ModifierKey key, bool down, bool injected);
  // The thread lost the focus: its queue no longer sees the keys.
  void ForgetQueue();
  // The hook missed input (it was dropped or timed out).
  void ForgetHook();

  bool PressedByPerson(ModifierKey key) const;
  // The modifier classes that are held only by keys the person did not press; bit i of
  // `downKeys` is ModifierKey i down in the key state the message is judged with.
  unsigned ForeignHeld(unsigned downKeys) const;

 private:
  struct Record {
    KeyOrigin queue = KeyOrigin::Unknown;
    KeyOrigin hook = KeyOrigin::Unknown;
  };
  std::array<Record, kModifierKeyCount> keys_{};
};

// A physical key or mouse message as it goes on when modifiers that someone else holds are
// down: judged as if they were up.
struct UnheldMessage {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  unsigned clear = 0;   // modifier classes to clear in the thread's key state
  bool notice = false;  // a key or click whose meaning changed: tell the person
};
UnheldMessage WithoutForeignModifiers(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                      unsigned foreign);

// The key state with the keys of the given classes up (the plain VK_SHIFT, VK_CONTROL and
// VK_MENU and both sides): a 256-byte array as GetKeyboardState fills it.
void ClearModifiers(std::array<std::uint8_t, 256>& keyState, unsigned classes);

}  // namespace input
