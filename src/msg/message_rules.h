// What a message box shows and answers, decided from plain data: the kinds, the buttons,
// the MessageBox-style flags, the size rules and the results of Escape and closing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace msg {

enum class Kind : int { Error = 0, Warning = 1, Information = 2, Question = 3 };

// Result ids; the same numbers as the Windows dialog results and the button ids of the template.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

struct Button {
  int id = kOk;
  std::string key;  // catalog key of the label
  // Answers only to the person's own click or key: a button that leads to text on disk
  // unencrypted or to choosing a password. Another program's message for it does nothing.
  bool byPerson = false;
};

// A message box request as the MessageBox-style flags describe it.
struct FlagsRequest {
  Kind kind = Kind::Information;
  std::vector<Button> buttons;
  int defaultId = kOk;
  bool bringToFront = false;
};
FlagsRequest FromFlags(unsigned flags);

// The buttons shown: the list, or the single OK button when the list is empty.
std::vector<Button> ButtonsOrOk(const std::vector<Button>& buttons);
bool HasButton(const std::vector<Button>& buttons, int id);
// The default button: the given id, or the first listed one when the id is 0 or names a
// button that is not listed.
int DefaultButton(const std::vector<Button>& buttons, int defaultId);

// A body of more than 12 lines goes into the scrolling box.
bool IsLongBody(std::size_t lineFeeds);
// Client width in dialog units: 268, or 320 for a body of more than 200 UTF-16 units.
int LayoutWidth(std::size_t bodyUnits);

// Closing the window (and Escape without a Cancel button): Cancel when shown, else No when
// shown, else OK. The same answer stands in for a dialog that could not run or ended without
// a result.
int CloseResult(const std::vector<Button>& buttons);

// The catalog key of the kind's name (the icon's accessible name).
const char* KindNameKey(Kind kind);

}  // namespace msg
