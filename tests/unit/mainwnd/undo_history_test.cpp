/*
 * Checks UndoHistory, a bounded stack of text snapshots with their selections, together with the
 * WipedText buffer and the line-end helpers. Reset sets the current snapshot without adding a
 * step. Each Change pushes the old current snapshot as a step and makes the new text current, and
 * TakeLast pops the newest step back into Current. The steps are capped at 100 and at kMaxBytes,
 * and the oldest go first. A release observer sees every buffer handed back to the heap, so a test
 * can check that each one was zeroed first.
 */
#include "mainwnd/undo_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mainwnd/line_ends.h"

namespace {

using mainwnd::TextChar;
using mainwnd::UndoHistory;
using mainwnd::WipedText;

using Text = std::basic_string<TextChar>;

Text T(const char* ascii) {
  Text t;
  for (; *ascii; ++ascii) t += static_cast<TextChar>(*ascii);
  return t;
}

WipedText W(const Text& text) { return WipedText(text.data(), text.size()); }

Text Of(const WipedText& w) { return Text(w.data(), w.size()); }

// Every buffer handed back to the heap, as the release hook saw it.
struct Released {
  std::size_t count = 0;
  std::size_t nonZero = 0;  // characters that were not wiped
};
Released g_released;

// Scans the whole capacity rather than just the text length, so text left in an unused tail also
// counts.
void Observe(const TextChar* text, std::size_t capacity) {
  ++g_released.count;
  for (std::size_t i = 0; i < capacity; ++i) g_released.nonZero += text[i] != 0;
}

class UndoHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released = {};
    mainwnd::SetReleaseObserverForTest(&Observe);
  }
  // Removing the observer keeps Observe from counting buffers freed after the test.
  void TearDown() override { mainwnd::SetReleaseObserverForTest(nullptr); }
};

TEST_F(UndoHistoryTest, UndoWalksBackThroughEveryChange) {
  UndoHistory h;
  h.Reset(W(T("")));
  h.Change(W(T("a")), 1, 1);
  h.Change(W(T("ab")), 2, 2);
  h.Change(W(T("abc")), 1, 3);
  EXPECT_EQ(h.Count(), 3u);
  // Bytes counts only the steps and not the current text, at two bytes per character: the steps
  // "", "a" and "ab" give (0+1+2)*2 = 6.
  EXPECT_EQ(h.Bytes(), (0u + 1u + 2u) * 2);

  const char* expected[] = {"ab", "a", ""};
  for (const char* want : expected) {
    ASSERT_FALSE(h.Empty());
    EXPECT_EQ(Of(h.Last().text), T(want));
    h.TakeLast();
    EXPECT_EQ(Of(h.Current().text), T(want));
  }
  EXPECT_TRUE(h.Empty());
  EXPECT_EQ(h.Bytes(), 0u);
}

TEST_F(UndoHistoryTest, EachStepRestoresTheSelectionOfItsSnapshot) {
  UndoHistory h;
  h.Reset(W(T("x")));
  h.Change(W(T("xy")), 0, 2);
  h.Change(W(T("xyz")), 3, 3);
  h.TakeLast();
  EXPECT_EQ(h.Current().selectionStart, 0u);
  EXPECT_EQ(h.Current().selectionEnd, 2u);
  h.TakeLast();
  EXPECT_EQ(h.Current().selectionStart, 0u) << "the loaded text starts with the caret at 0";
  EXPECT_EQ(h.Current().selectionEnd, 0u);
}

TEST_F(UndoHistoryTest, The101stChangeDropsTheOldestStep) {
  UndoHistory h;
  h.Reset(W(T("")));
  Text text;
  // Change i pushes the text of length i-1. That makes 101 steps of lengths 0 to 100, so the cap
  // drops the empty one, and the last TakeLast leaves "a" current.
  for (int i = 0; i < 101; ++i) {
    text += static_cast<TextChar>('a' + i % 26);
    h.Change(W(text), text.size(), text.size());
  }
  EXPECT_EQ(h.Count(), 100u);
  std::size_t steps = 0;
  while (!h.Empty()) {
    h.TakeLast();
    ++steps;
  }
  EXPECT_EQ(steps, 100u);
  EXPECT_EQ(Of(h.Current().text), T("a")) << "the empty start was dropped, the first change stays";
}

TEST_F(UndoHistoryTest, TextsAboveTheByteLimitAreDroppedOldestFirst) {
  // 12 MiB snapshots: five of them (60 MiB) fit under 64 MiB, a sixth does not.
  const std::size_t units = 6 * 1024 * 1024;
  UndoHistory h;
  h.Reset(WipedText(units));
  // Seven changes push seven 12 MiB steps, and the byte limit drops the two oldest.
  for (int i = 0; i < 7; ++i) h.Change(WipedText(units), 0, 0);
  EXPECT_EQ(h.Count(), 5u);
  EXPECT_EQ(h.Bytes(), 5u * units * 2);
  EXPECT_LE(h.Bytes(), UndoHistory::kMaxBytes);

  // A single text larger than the limit cannot be kept at all.
  UndoHistory big;
  // kMaxBytes/2+1 units at two bytes each is two bytes over the limit, so the step pushed by the
  // change is dropped at once.
  big.Reset(WipedText(UndoHistory::kMaxBytes / 2 + 1));
  big.Change(W(T("after")), 0, 0);
  EXPECT_TRUE(big.Empty());
  EXPECT_EQ(big.Bytes(), 0u);
}

TEST_F(UndoHistoryTest, EveryTextLeavingTheHistoryIsWipedBeforeItIsFreed) {
  {
    UndoHistory h;
    h.Reset(W(T("secret start")));
    for (int i = 0; i < 105; ++i) h.Change(W(T("secret text of a change")), 0, 0);  // 5 trimmed
    h.TakeLast();                                                                     // old current freed
    h.Clear();                                                                        // the rest
    h.Reset(W(T("loaded again")));
  }  // destroyed with a current snapshot
  // The releases add up to 5 trimmed steps, 1 old current, 99 steps plus the current freed by
  // Clear, and the last current freed by the destructor, which makes 107. The test allows more
  // than that.
  EXPECT_GE(g_released.count, 107u);
  EXPECT_EQ(g_released.nonZero, 0u) << "text reached the heap unwiped";
}

TEST_F(UndoHistoryTest, ClearForgetsTheCurrentSnapshotToo) {
  UndoHistory h;
  h.Reset(W(T("a")));
  h.Change(W(T("ab")), 2, 2);
  h.Clear();
  EXPECT_TRUE(h.Empty());
  EXPECT_FALSE(h.HasCurrent());
  // The next change starts a fresh history: nothing to step back to yet.
  h.Change(W(T("abc")), 3, 3);
  EXPECT_TRUE(h.Empty());
  EXPECT_TRUE(h.HasCurrent());
}

TEST_F(UndoHistoryTest, TruncatedTextIsWipedAtOnce) {
  WipedText t = W(T("abcdef"));
  // The cut-off units 2 to 5 are zeroed at once, and they stay readable through data().
  t.Truncate(2);
  EXPECT_EQ(Of(t), T("ab"));
  EXPECT_EQ(t.data()[2], 0);
  EXPECT_EQ(t.data()[5], 0);
}

struct LineEndCase {
  const char* in;
  const char* out;
};

// Lone \r, lone \n and \r\n each become one \r\n, so "\n\r" holds two line ends and "\r\r\n\n"
// three: \r, \r\n and \n.
const LineEndCase kLineEnds[] = {
    {"", ""},
    {"plain", "plain"},
    {"a\nb", "a\r\nb"},
    {"a\rb", "a\r\nb"},
    {"a\r\nb", "a\r\nb"},
    {"\n\n", "\r\n\r\n"},
    {"\r\r\n\n", "\r\n\r\n\r\n"},
    {"\n\r", "\r\n\r\n"},
    {"end\r", "end\r\n"},
};

TEST(LineEnds, EveryLineEndBecomesCrLf) {
  for (const LineEndCase& c : kLineEnds) {
    const Text in = T(c.in);
    EXPECT_EQ(Of(mainwnd::ToCrLfLineEnds(in.data(), in.size())), T(c.out)) << c.in;
  }
}

TEST(LineEnds, ANulKeepsTheTextAfterItAsTheReplacementCharacter) {
  // Each NUL becomes U+FFFD instead of ending the text, so all seven units survive and the single
  // \n grows to \r\n, giving eight.
  const TextChar withNuls[] = {0, 'a', '\n', 0, 0, 'b', 0};
  const TextChar expected[] = {0xFFFD, 'a', '\r', '\n', 0xFFFD, 0xFFFD, 'b', 0xFFFD};
  EXPECT_EQ(Of(mainwnd::ToCrLfLineEnds(withNuls, 7)), Text(expected, expected + 8));
}

TEST(LineEnds, ClipboardTextEndsAtItsFirstNulOrItsSize) {
  const TextChar withNul[] = {'a', 'b', 0, 'c'};
  // The count stops at the first NUL, or at the given size when no NUL comes first.
  EXPECT_EQ(mainwnd::BoundedLength(withNul, 4), 2u);
  const TextChar unterminated[] = {'a', 'b', 'c'};
  EXPECT_EQ(mainwnd::BoundedLength(unterminated, 3), 3u);
  EXPECT_EQ(mainwnd::BoundedLength(unterminated, 0), 0u);
}

}  // namespace
