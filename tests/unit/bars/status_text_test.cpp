/*
 * Tests the counts behind the status bar's position and size fields. PlaceOfCaret turns a
 * selection into a 1-based line and column, a selected count that leaves out line-break units, and
 * a hasSelection flag. SizeOfText counts lines and characters. A surrogate pair counts as one
 * character, and a lone surrogate also counts as one. CountCache decides when a count must be made
 * again. Test texts are decoded from UTF-8 by U.
 */
#include "bars/status_text.h"

#include <gtest/gtest.h>


namespace {

using bars::CaretPlace;
using bars::PlaceOfCaret;
using bars::SizeOfText;

i18n::String U(std::string_view utf8) {
  i18n::String out;
  // Fails the test if the UTF-8 source does not decode, instead of letting it go on with partial
  // text.
  EXPECT_TRUE(i18n::DecodeUtf8(utf8, out));
  return out;
}

TEST(CaretPlace, LineColumnAndSelectionAsAPersonCountsThem) {
  const i18n::String text = U("first line\r\nsecond\r\nthird line");
  // Line 3 column 5 is offset 12 + 8 + 4 = 24.
  struct Case {
    const char* what;
    std::size_t start, end;
    bool caretAtStart;
    std::size_t line, column, selected;
  };
  const Case cases[] = {
      {"start of text", 0, 0, false, 1, 1, 0},
      {"end of first line", 10, 10, false, 1, 11, 0},
      {"between CR and LF counts as the line end", 11, 11, false, 1, 11, 0},
      {"start of second line", 12, 12, false, 2, 1, 0},
      {"line 3 column 5", 24, 24, false, 3, 5, 0},
      {"backward selection from line 3 col 5 to the start", 0, 24, true, 1, 1, 20},
      {"same selection made forwards", 0, 24, false, 3, 5, 20},
      {"selection past the end is clamped", 22, 999, false, 3, 11, 8},
      {"reversed offsets", 24, 0, true, 1, 1, 20},
  };
  for (const Case& c : cases) {
    const CaretPlace p = PlaceOfCaret(text, c.start, c.end, c.caretAtStart);
    EXPECT_EQ(p.line, c.line) << c.what;
    EXPECT_EQ(p.column, c.column) << c.what;
    EXPECT_EQ(p.selected, c.selected) << c.what;
    // A selection exists only when the offsets differ and the first one lies inside the text.
    EXPECT_EQ(p.hasSelection, c.start != c.end && c.start < text.size()) << c.what;
  }
}

TEST(CaretPlace, SurrogatePairIsOneCharacter) {
  const i18n::String text = U("a\xF0\x9F\x98\x80" "b");  // a, U+1F600 (two units), b
  ASSERT_EQ(text.size(), 4u);
  // Offset 3 lies after the emoji's two units, so the column is 3 rather than 4.
  EXPECT_EQ(PlaceOfCaret(text, 3, 3, false).column, 3u) << "after the emoji";
  EXPECT_EQ(PlaceOfCaret(text, 4, 4, false).column, 4u);
  EXPECT_EQ(PlaceOfCaret(text, 0, 4, false).selected, 3u);
  EXPECT_EQ(SizeOfText(text).characters, 3u);
  // A lone surrogate is still a character of its own.
  const i18n::String lone{i18n::Char(0xDC00), i18n::Char('x')};
  EXPECT_EQ(SizeOfText(lone).characters, 2u);
}

TEST(TextSize, LinesAndCharactersWithoutLineBreaks) {
  struct Case {
    const char* utf8;
    std::size_t lines, characters;
  };
  // The lines are the LF count plus one. Neither CR nor LF counts as a character: "lone\rcr" is 7
  // units but 6 characters and a single line, because a lone CR starts no line.
  const Case cases[] = {
      {"", 1, 0},
      {"abc", 1, 3},
      {"a\r\nb", 2, 2},
      {"a\r\n", 2, 1},
      {"\r\n\r\n", 3, 0},
      {"lone\rcr", 1, 6},
      {"lone\nlf", 2, 6},
  };
  for (const Case& c : cases) {
    const bars::TextSize size = SizeOfText(U(c.utf8));
    EXPECT_EQ(size.lines, c.lines) << c.utf8;
    EXPECT_EQ(size.characters, c.characters) << c.utf8;
  }
}

// Stale takes a text length, a change counter and a time in milliseconds; Store records them with
// the count. For a short text, the same length and counter stay fresh even 4000 ms later. A text
// longer than kLongText is recounted only once 250 ms have passed since the store. A text of
// exactly kLongText units is not long, so it is recounted at once.
TEST(CountCache, LongTextsAreRecountedAtMostEveryQuarterSecond) {
  bars::CountCache cache;
  EXPECT_TRUE(cache.Stale(10, 0, 0)) << "nothing counted yet";
  cache.Store(10, 1, 1000, {1, 10});
  EXPECT_FALSE(cache.Stale(10, 1, 5000));
  EXPECT_TRUE(cache.Stale(10, 2, 1001)) << "short texts are recounted on every change";
  EXPECT_TRUE(cache.Stale(11, 1, 1001));

  const std::size_t longText = bars::kLongText + 1;
  cache.Store(longText, 1, 1000, {1, longText});
  EXPECT_FALSE(cache.Stale(longText + 1, 2, 1249));
  EXPECT_TRUE(cache.Stale(longText + 1, 2, 1250));
  EXPECT_TRUE(cache.Stale(bars::kLongText, 2, 1001)) << "no longer long: counted at once";
}

}  // namespace
