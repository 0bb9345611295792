/*
 * Decides message-box behaviour from plain data without touching a window: flags into a kind and
 * buttons, the OK fallback, the default and close results, the size thresholds and the accessible
 * kind name. Show and Message call these functions, so the rules hold the same wherever the box is
 * shown.
 */
#include "msg/message_rules.h"

namespace msg {

FlagsRequest FromFlags(unsigned flags) {
  FlagsRequest request;
  // E.g. 0x134 gives icon bits 0x30 (Warning), button bits 4 (Yes, No) and 0x100, so No is the
  // default.
  switch (flags & 0xF0u) {
    case 0x10u: request.kind = Kind::Error; break;
    case 0x20u: request.kind = Kind::Question; break;
    case 0x30u: request.kind = Kind::Warning; break;
    default: request.kind = Kind::Information; break;
  }
  switch (flags & 0x0Fu) {
    case 3u:
      request.buttons = {{kYes, "tlacitko.ano"}, {kNo, "tlacitko.ne"}, {kCancel, "tlacitko.storno"}};
      break;
    case 4u:
      request.buttons = {{kYes, "tlacitko.ano"}, {kNo, "tlacitko.ne"}};
      break;
    default:
      request.buttons = {{kOk, "tlacitko.ok"}};
      break;
  }
  // 0x100 with the single OK button leaves OK as the default, since there is no second button.
  const bool secondDefault = (flags & 0x100u) != 0 && request.buttons.size() >= 2;
  request.defaultId = request.buttons[secondDefault ? 1 : 0].id;
  request.bringToFront = (flags & 0x10000u) != 0;
  if (flags & 0x20000u) {
    // Sets the flag on every button: only Yes becomes true, and the rest are explicitly false.
    for (Button& b : request.buttons) b.byPerson = b.id == kYes;
  }
  return request;
}

std::vector<Button> ButtonsOrOk(const std::vector<Button>& buttons) {
  if (buttons.empty()) return {{kOk, "tlacitko.ok"}};
  return buttons;
}

bool HasButton(const std::vector<Button>& buttons, int id) {
  for (const Button& b : buttons) {
    if (b.id == id) return true;
  }
  return false;
}

int DefaultButton(const std::vector<Button>& buttons, int defaultId) {
  if (defaultId != 0 && HasButton(buttons, defaultId)) return defaultId;
  // An empty list still names OK, the button Show substitutes for it.
  return buttons.empty() ? kOk : buttons.front().id;
}

// 11 line feeds (12 lines) stay short; 12 line feeds (13 lines) scroll.
bool IsLongBody(std::size_t lineFeeds) { return lineFeeds + 1 > 12; }

// A body of exactly 200 units still gets 268.
int LayoutWidth(std::size_t bodyUnits) { return bodyUnits <= 200 ? 268 : 320; }

int CloseResult(const std::vector<Button>& buttons) {
  if (HasButton(buttons, kCancel)) return kCancel;
  if (HasButton(buttons, kNo)) return kNo;
  return kOk;
}

const char* KindNameKey(Kind kind) {
  switch (kind) {
    case Kind::Error: return "hlaska.typ_chyba";
    case Kind::Warning: return "hlaska.typ_upozorneni";
    case Kind::Question: return "hlaska.typ_otazka";
    case Kind::Information: break;
  }
  return "hlaska.typ_informace";
}

}  // namespace msg
