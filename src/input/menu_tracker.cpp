#include "input/menu_tracker.h"

namespace input {
namespace {

constexpr unsigned kNcToClient = wm::kLButtonDown - wm::kNcLButtonDown;

bool IsMenuKey(unsigned message) { return message == wm::kKeyDown || message == wm::kSysKeyDown; }

bool IsMenuChar(unsigned message) { return message == wm::kChar || message == wm::kSysChar; }

}  // namespace

void RawInputRing::Add(bool keyboard, std::uint32_t code, std::uint32_t time, bool physical) {
  records_[next_ % kSize] = RawInput{code, time, keyboard, physical, false};
  next_ = (next_ + 1) % kSize;
}

std::optional<bool> RawInputRing::Match(bool keyboard, std::uint32_t code, std::uint32_t time) {
  // Oldest first, so that two presses of the same key are matched in order.
  for (std::size_t i = 0; i < kSize; ++i) {
    RawInput& r = records_[(next_ + i) % kSize];
    if (r.consumed || r.keyboard != keyboard || r.code != code) continue;
    // Unsigned difference: right across the wrap of the tick counter, and an event stamped
    // after the message gives a huge value and does not match.
    if (static_cast<std::uint32_t>(time - r.time) > kMatchWindowMs) continue;
    r.consumed = true;
    return r.physical;
  }
  return std::nullopt;
}

void RawInputRing::ConsumeAll() {
  for (RawInput& r : records_) r.consumed = true;
}

unsigned NormaliseKey(unsigned virtualKey) {
  switch (virtualKey) {
    case vk::kLShift:
    case vk::kRShift:
      return vk::kShift;
    case vk::kLControl:
    case vk::kRControl:
      return vk::kControl;
    case vk::kLMenu:
    case vk::kRMenu:
      return vk::kMenu;
  }
  return virtualKey;
}

wchar_t MnemonicOf(std::wstring_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

void MenuPickTracker::Enter(bool openedPhysically, std::uint32_t startTick) {
  active_ = true;
  openedPhysically_ = openedPhysically;
  startTick_ = startTick;
  initialised_ = false;
  candidateValid_ = false;
}

MenuPickTracker::Source MenuPickTracker::SourceOf(bool keyboard, std::uint32_t code, std::uint32_t time) {
  auto opening = [&] { return openedPhysically_ ? Source::Opening : Source::Foreign; };
  if (!(keyboard ? keyboardHook_ : mouseHook_)) return openedPhysically_ ? Source::Physical : Source::Foreign;
  if (auto physical = ring_.Match(keyboard, code, time)) return *physical ? Source::Physical : Source::Foreign;
  // Input that was queued before the menu opened belongs to the opening.
  const auto sinceStart = static_cast<std::int32_t>(time - startTick_);
  if (sinceStart <= 0) return openedPhysically_ ? Source::Physical : Source::Foreign;
  // So does the Enter the menu posts to itself as it opens from the keyboard (Alt+E opens
  // Edit's popup that way): no hook saw it, and it is the session's first message, right after
  // the start. It chooses nothing, though: the pick still needs the person's own key or click.
  if (keyboard && count_ == 1 && sinceStart <= static_cast<std::int32_t>(kOpeningMs)) return opening();
  return Source::Foreign;
}

void MenuPickTracker::OnMenuMessage(const MenuMessage& m, MenuView& view, std::uint64_t now) {
  if (!active_) return;
  if (!initialised_) {
    initialised_ = true;
    allPhysical_ = openedPhysically_;
    candidateValid_ = false;
    candidate_ = 0;
    expectedChar_ = 0;
    expectedAt_ = 0;
    decisionTick_ = 0;
    count_ = 0;
  }
  ++count_;

  const InputKind kind = KindOf(m.message);
  if (IsMenuKey(m.message) || kind == InputKind::MouseButton) {
    candidateValid_ = false;
    expectedChar_ = 0;
    charKeepsCandidate_ = false;
    if (m.remoteSession) {
      allPhysical_ = false;
    } else {
      const bool keyboard = IsMenuKey(m.message);
      std::uint32_t code = keyboard ? NormaliseKey(static_cast<unsigned>(m.wParam)) : m.message;
      if (!keyboard && m.message >= wm::kNcLButtonDown && m.message <= wm::kNcMButtonDblClk) code += kNcToClient;
      const Source source = SourceOf(keyboard, code, m.time);
      if (source == Source::Foreign) {
        allPhysical_ = false;
      } else if (keyboard && m.wParam == vk::kReturn) {
        // The menu's own Enter, part of its opening, chooses nothing.
        candidate_ = source == Source::Physical ? view.HighlightedCommand() : 0;
        candidateValid_ = candidate_ != 0;
        // Some menu loops act on the Enter key's character rather than on the key itself;
        // that character belongs to this decision.
        if (char16_t c = view.CharForKey(vk::kReturn)) {
          expectedChar_ = view.Upper(c);
          expectedAt_ = count_ + 1;
          charKeepsCandidate_ = true;
        }
      } else if (source == Source::Opening) {
        // Part of opening the menu: neither a decision nor a reason for doubt.
      } else if (keyboard) {
        if (char16_t c = view.CharForKey(static_cast<unsigned>(m.wParam))) {
          expectedChar_ = view.Upper(c);
          expectedAt_ = count_ + 1;
        }
      } else if (m.message == wm::kLButtonUp || m.message == wm::kRButtonUp) {
        candidate_ = view.CommandUnderPointer();
        candidateValid_ = candidate_ != 0;
      }
    }
    decisionTick_ = now;
  } else if (IsMenuChar(m.message)) {
    const bool expected = expectedChar_ != 0 && count_ == expectedAt_ &&
                          view.Upper(static_cast<char16_t>(m.wParam)) == expectedChar_;
    expectedChar_ = 0;
    if (expected) {
      if (!charKeepsCandidate_) {
        candidate_ = view.CommandForMnemonic(view.Upper(static_cast<char16_t>(m.wParam)));
        candidateValid_ = candidate_ != 0;
      }
      charKeepsCandidate_ = false;
      decisionTick_ = now;
    } else {
      candidateValid_ = false;
      allPhysical_ = false;
    }
  }
}

PendingPick MenuPickTracker::Exit(bool sent, std::uint64_t now, std::uint64_t loopCounter) {
  PendingPick pick;
  pick.valid = active_ && initialised_ && allPhysical_ && candidateValid_ && !sent &&
               now >= decisionTick_ && now - decisionTick_ <= kPickLifetimeMs;
  pick.id = pick.valid ? candidate_ : 0;
  pick.loopCounter = loopCounter;
  pick.tick = now;
  Abandon();
  return pick;
}

void MenuPickTracker::Abandon() {
  ring_.ConsumeAll();
  active_ = false;
  initialised_ = false;
  candidateValid_ = false;
  keyboardHook_ = mouseHook_ = false;
}

}  // namespace input
