/*
 * Tracks which Shift, Ctrl and Alt keys the person pressed, then strips the ones held by someone
 * else from key and mouse messages and from a key-state array. ModifierKeyOf maps a virtual key to
 * one of six sided keys, and ClassOf and SideVirtualKey map back. ModifierOrigins keeps two
 * origins per key, one from the message queue and one from the low-level hook. FromQueue and
 * FromHook set these origins, and the Forget calls reset them. ForeignHeld folds them into a mask
 * of modifier classes, which WithoutForeignModifiers uses to rewrite a message and ClearModifiers
 * uses to clear down bits.
 */
#include "input/modifier_rules.h"

#include "input/input_rules.h"

namespace input {
namespace {

constexpr unsigned kRightShiftScan = 0x36;
constexpr std::intptr_t kAltContext = 1 << 29;  // lParam bit of a key pressed with Alt

// A ModifierKey value serves directly as the index into keys_ and kKeys and as the bit position in
// ForeignHeld's downKeys.
std::size_t Index(ModifierKey key) { return static_cast<std::size_t>(key); }

bool IsModifierVirtualKey(unsigned virtualKey) {
  switch (virtualKey) {
    case vk::kShift:
    case vk::kControl:
    case vk::kMenu:
    case vk::kLShift:
    case vk::kRShift:
    case vk::kLControl:
    case vk::kRControl:
    case vk::kLMenu:
    case vk::kRMenu:
      return true;
  }
  return false;
}

}  // namespace

unsigned ClassOf(ModifierKey key) {
  switch (key) {
    case ModifierKey::LeftShift:
    case ModifierKey::RightShift:
      return mods::kShift;
    case ModifierKey::LeftCtrl:
    case ModifierKey::RightCtrl:
      return mods::kCtrl;
    case ModifierKey::LeftAlt:
    case ModifierKey::RightAlt:
      return mods::kAlt;
  }
  return 0;
}

unsigned SideVirtualKey(ModifierKey key) {
  // The entries must stay in ModifierKey order, since Index(key) picks the entry.
  static constexpr unsigned kKeys[kModifierKeyCount] = {vk::kLShift,   vk::kRShift, vk::kLControl,
                                                        vk::kRControl, vk::kLMenu,  vk::kRMenu};
  return kKeys[Index(key)];
}

std::optional<ModifierKey> ModifierKeyOf(unsigned virtualKey, unsigned scanCode, bool extended) {
  switch (virtualKey) {
    case vk::kLShift: return ModifierKey::LeftShift;
    case vk::kRShift: return ModifierKey::RightShift;
    case vk::kLControl: return ModifierKey::LeftCtrl;
    case vk::kRControl: return ModifierKey::RightCtrl;
    case vk::kLMenu: return ModifierKey::LeftAlt;
    case vk::kRMenu: return ModifierKey::RightAlt;
    // The plain Shift key has no extended flag to tell the sides apart, so the low byte of the
    // scan code decides; Ctrl and Alt use the extended flag instead.
    case vk::kShift: return (scanCode & 0xFF) == kRightShiftScan ? ModifierKey::RightShift : ModifierKey::LeftShift;
    case vk::kControl: return extended ? ModifierKey::RightCtrl : ModifierKey::LeftCtrl;
    case vk::kMenu: return extended ? ModifierKey::RightAlt : ModifierKey::LeftAlt;
  }
  return std::nullopt;
}

void ModifierOrigins::FromQueue(ModifierKey key, bool down, bool physical) {
  // A key-up resets the origin to Unknown, so only a held key carries an origin.
  keys_[Index(key)].queue = !down ? KeyOrigin::Unknown : physical ? KeyOrigin::Physical : KeyOrigin::Injected;
}

void ModifierOrigins::FromHook(ModifierKey key, bool down, bool injected) {
  keys_[Index(key)].hook = !down ? KeyOrigin::Unknown : injected ? KeyOrigin::Injected : KeyOrigin::Physical;
}

void ModifierOrigins::ForgetQueue() {
  for (Record& r : keys_) r.queue = KeyOrigin::Unknown;
}

void ModifierOrigins::ForgetHook() {
  for (Record& r : keys_) r.hook = KeyOrigin::Unknown;
}

bool ModifierOrigins::PressedByPerson(ModifierKey key) const {
  const Record& r = keys_[Index(key)];
  // Injected from either source outweighs a physical report from the other; Unknown on both means
  // not pressed by the person.
  if (r.queue == KeyOrigin::Injected || r.hook == KeyOrigin::Injected) return false;
  return r.queue == KeyOrigin::Physical || r.hook == KeyOrigin::Physical;
}

unsigned ModifierOrigins::ForeignHeld(unsigned downKeys) const {
  unsigned foreign = 0;
  unsigned own = 0;
  for (std::size_t i = 0; i < kModifierKeyCount; ++i) {
    // Only keys whose bit is set in downKeys are considered; others add to neither mask.
    if (!(downKeys & (1u << i))) continue;
    // Example: left Ctrl injected and right Ctrl physical put Ctrl into both foreign and own, so
    // Ctrl is absent from the result.
    const auto key = static_cast<ModifierKey>(i);
    (PressedByPerson(key) ? own : foreign) |= ClassOf(key);
  }
  // Ctrl held by the person on one side stays Ctrl, whatever the other side is doing.
  return foreign & ~own;
}

UnheldMessage WithoutForeignModifiers(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                      unsigned foreign) {
  UnheldMessage m{message, wParam, lParam, 0, false};
  // With nothing foreign, clear stays 0 and notice false, and the message is returned unchanged.
  if (foreign == 0) return m;
  switch (KindOf(message)) {
    case InputKind::Key: {
      // For a key message every foreign class is reported for clearing, whatever the key itself
      // is.
      m.clear = foreign;
      const bool down = message == wm::kKeyDown || message == wm::kSysKeyDown;
      // A key pressed with someone else's Alt is a plain key: no menu, no system command.
      if ((foreign & mods::kAlt) && (lParam & kAltContext) &&
          (message == wm::kSysKeyDown || message == wm::kSysKeyUp)) {
        // Example: WM_SYSKEYDOWN with bit 29 set, under a foreign Alt, becomes WM_KEYDOWN with bit
        // 29 cleared.
        m.message = message == wm::kSysKeyDown ? wm::kKeyDown : wm::kKeyUp;
        m.lParam = lParam & ~kAltContext;
      }
      // A notice is raised only for a non-modifier key going down; key-ups and the modifier keys
      // themselves stay silent.
      m.notice = down && !IsModifierVirtualKey(static_cast<unsigned>(wParam));
      return m;
    }
    case InputKind::MouseButton:
    case InputKind::MouseMove: {
      m.clear = foreign;
      // Only client-area mouse messages carry key flags; a non-client one carries a hit test.
      if (message >= wm::kMouseMove && message <= wm::kMButtonDblClk) {
        // Mouse key flags have no Alt bit, so only the Shift and Ctrl flags can be removed.
        if (foreign & mods::kShift) m.wParam &= ~kMkShift;
        if (foreign & mods::kCtrl) m.wParam &= ~kMkControl;
      }
      const bool press = message == wm::kLButtonDown || message == wm::kLButtonDblClk ||
                         message == wm::kRButtonDown || message == wm::kRButtonDblClk || message == 0x0207 ||
                         message == wm::kMButtonDblClk;
      // A click under a foreign Alt alone raises no notice, since no flag of the message changed.
      m.notice = press && (foreign & (mods::kShift | mods::kCtrl)) != 0;
      return m;
    }
    // Characters and other messages keep clear 0, so nothing is stripped from them.
    case InputKind::Char:
    case InputKind::Other:
      break;
  }
  return m;
}

void ClearModifiers(std::array<std::uint8_t, 256>& keyState, unsigned classes) {
  struct Group {
    unsigned mask;
    unsigned plain, left, right;
  };
  static constexpr Group kGroups[] = {{mods::kShift, vk::kShift, vk::kLShift, vk::kRShift},
                                      {mods::kCtrl, vk::kControl, vk::kLControl, vk::kRControl},
                                      {mods::kAlt, vk::kMenu, vk::kLMenu, vk::kRMenu}};
  // Only the "down" bit goes; the toggle bit stays as it is.
  for (const Group& g : kGroups) {
    if (!(classes & g.mask)) continue;
    // Each selected class clears the plain key and both sides, so no form of that modifier reads
    // as down in keyState.
    for (unsigned key : {g.plain, g.left, g.right}) keyState[key] &= 0x7F;
  }
}

}  // namespace input
