/*
 * Exercises the word-list parser and the random password and passphrase generators. ParseWordList
 * gets dice-numbered lines as raw bytes and must either give every word or refuse the whole list
 * and leave its output empty. RandomPassword and RandomPassphrase are checked on live randomness
 * and under a ScriptedRandom. Its byte script fixes every draw, so the exact output and the number
 * of bytes used can be asserted. Fail() makes the source report failure, which both generators
 * turn into an empty string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "crypto/generator.h"
#include "test_support.h"

namespace {

using testsupport::ScriptedRandom;

// Hands the string's characters over as unsigned bytes with the string's own size, so no
// terminator is involved.
bool Parse(const std::string& text, std::vector<std::string>& words) {
  return cryptolayer::ParseWordList(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), words);
}

TEST(ParseWordList, AcceptsDiceLinesWithEitherLineEnd) {
  std::vector<std::string> lf, crlf;
  ASSERT_TRUE(Parse("11111\tabacus\n11112\tabdomen\n66666\tzoom\n", lf));
  ASSERT_TRUE(Parse("11111\tabacus\r\n11112\tabdomen\r\n66666\tzoom\r\n", crlf));
  EXPECT_EQ(lf, (std::vector<std::string>{"abacus", "abdomen", "zoom"}));
  // The two inputs differ only in their line ends, so equal results show that a CR before LF is
  // dropped as part of the line end.
  EXPECT_EQ(crlf, lf);

  std::vector<std::string> words;
  // Dice fields need not have five digits ("1" and "2" pass), and words may hold punctuation.
  // Blank lines of either kind are skipped, and the last line may end without LF.
  ASSERT_TRUE(Parse("\n\r\n1\tx-ray\n\n2\t{~}\n66666\tlast", words)) << "blank lines, no final LF";
  EXPECT_EQ(words, (std::vector<std::string>{"x-ray", "{~}", "last"}));
}

TEST(ParseWordList, RefusesTheWholeListForOneBadLine) {
  // Each entry breaks one rule: a dice digit outside 1 to 6, a space in the word or in place of
  // the tab, an empty dice field or word, a second tab, a doubled CR, a byte above 0x7F, or a
  // letter in the dice field.
  const char* bad[] = {
      "11117\tseven\n",
      "11110\tzero\n",
      "11111\ttwo words\n",
      "11111 space\n",
      "\tnodice\n",
      "11111\t\n",
      "11111\tword\textra\n",
      "11111\tword\r\r\n",
      "11111\tna\xC3\xAFve\n",
      "a1111\tword\n",
  };
  for (const char* line : bad) {
    std::vector<std::string> words{"left over"};
    // Each bad line sits between two good ones, so the refusal cannot come from stopping early.
    // The output starts non-empty to show that refusal clears it.
    EXPECT_FALSE(Parse(std::string("11111\tgood\n") + line + "11112\tfine\n", words)) << '"' << line << '"';
    EXPECT_TRUE(words.empty()) << '"' << line << '"';
  }
  std::vector<std::string> words;
  // A list of zero words is refused too, whether the input is empty or holds only line ends.
  EXPECT_FALSE(Parse("", words)) << "empty resource";
  EXPECT_FALSE(Parse("\n\r\n\n", words)) << "no word at all";
}

TEST(RandomPassword, TwentyCharactersFromTheAlphabetWithEveryClass) {
  const std::string alphabet = cryptolayer::kPasswordAlphabet;
  std::set<std::string> seen;
  std::set<char> used;
  // 500 passwords of 20 characters make the 10000 draws that the last check counts on.
  for (int i = 0; i < 500; ++i) {
    const std::string p = cryptolayer::RandomPassword();
    ASSERT_EQ(p.size(), 20u);
    ASSERT_TRUE(std::all_of(p.begin(), p.end(), [&](char c) { return alphabet.find(c) != std::string::npos; })) << p;
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << p;
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << p;
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) << p;
    // Alphabet indices 62 and up form the fourth class; the scripted test below shows that 0, 26
    // and 52 start the upper case letters, lower case letters and digits.
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [&](char c) { return alphabet.find(c) >= 62; })) << p;
    seen.insert(p);
    used.insert(p.begin(), p.end());
  }
  EXPECT_EQ(seen.size(), 500u);
  EXPECT_EQ(used.size(), alphabet.size()) << "every character turns up in 10000 draws";
}

TEST(RandomPassword, SkipsBiasedBytesAndRedrawsWhenAClassIsMissing) {
  // First attempt: 20 lower-case letters (no other class), so it is thrown away. Second:
  // bytes 222..255 are skipped, the rest map to byte mod 74.
  std::vector<std::uint8_t> script(64, 26);  // 'a'
  // Trace: 222 and 255 are skipped, because only 0..221 (three full rounds of 74) map evenly. 0
  // gives 'A', 26 'a', 52 '0', 62 '!'. 74 and 148 wrap to 0, 'A', and 221 and 73 both give index
  // 73, '_'.
  std::vector<std::uint8_t> second = {222, 0, 255, 26, 52, 62, 74, 148, 221, 73};
  second.resize(64, 27);  // 'b' from here on
  script.insert(script.end(), second.begin(), second.end());
  ScriptedRandom random(script);
  EXPECT_EQ(cryptolayer::RandomPassword(), "Aa0!AA__bbbbbbbbbbbb");
  // Nothing left over means each attempt takes a whole 64-byte block, though the second attempt
  // uses only 22 of its bytes.
  EXPECT_EQ(random.Left(), 0u);
}

TEST(RandomPassword, EmptyWhenTheGeneratorFails) {
  ScriptedRandom random;
  random.Fail();
  EXPECT_EQ(cryptolayer::RandomPassword(), "");
}

TEST(RandomPassphrase, SevenWordsFromTheListJoinedBySingleSpaces) {
  std::vector<std::string> words;
  // 7776 words, the size of a five-dice list.
  for (int i = 0; i < 7776; ++i) words.push_back("w" + std::to_string(i));
  const std::set<std::string> listed(words.begin(), words.end());
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string phrase = cryptolayer::RandomPassphrase(words);
    std::vector<std::string> parts;
    std::size_t start = 0, space;
    // Splits on single spaces; a doubled, leading or trailing space would leave an empty part that
    // fails the membership check.
    while ((space = phrase.find(' ', start)) != std::string::npos) {
      parts.push_back(phrase.substr(start, space - start));
      start = space + 1;
    }
    parts.push_back(phrase.substr(start));
    ASSERT_EQ(parts.size(), 7u) << phrase;
    for (const auto& p : parts) ASSERT_TRUE(listed.count(p)) << phrase;
    seen.insert(phrase);
  }
  EXPECT_EQ(seen.size(), 200u);
  // With no words to choose from, the phrase is empty.
  EXPECT_EQ(cryptolayer::RandomPassphrase({}), "");
}

TEST(RandomPassphrase, RedrawsValuesAtOrAboveTheLimit) {
  // The limit is 2^32 minus (2^32 mod n). For n = 7776, 4294967296 mod 7776 is 2560, so draws of
  // 4294964736 and above are redrawn.
  EXPECT_EQ(cryptolayer::detail::RejectionLimit(7776), 4294964736u);
  EXPECT_EQ(cryptolayer::detail::RejectionLimit(3), 4294967295u);
  // With one word the limit is 2^32 itself, so no 32-bit value is rejected.
  EXPECT_EQ(cryptolayer::detail::RejectionLimit(1), 4294967296u) << "one word: every value is fine";
  // A count of 0, or one past the 32-bit range, gives a limit of 0.
  EXPECT_EQ(cryptolayer::detail::RejectionLimit(0), 0u);
  EXPECT_EQ(cryptolayer::detail::RejectionLimit(std::uint64_t{1} << 32), 0u);

  const std::vector<std::string> words = {"zero", "one", "two"};
  // 0xFFFFFFFF is the first value at the limit for three words; 0xFFFFFFFE is the last
  // one below it and picks word 0xFFFFFFFE mod 3 = 2.
  std::vector<std::uint8_t> script = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
  // Each value v is written as four little-endian bytes, so the draws are 0 to 5 and pick words 0,
  // 1, 2, 0, 1, 2.
  for (std::uint8_t v : {0, 1, 2, 3, 4, 5}) {
    for (std::uint8_t b : {v, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}}) script.push_back(b);
  }
  ScriptedRandom random(script);
  // Seven words: the redrawn 0xFFFFFFFE gives "two", then come the six scripted values, and all 32
  // bytes are used.
  EXPECT_EQ(cryptolayer::RandomPassphrase(words), "two zero one two zero one two");
  EXPECT_EQ(random.Left(), 0u);
  // A failing source after a successful call makes the phrase empty.
  random.Fail();
  EXPECT_EQ(cryptolayer::RandomPassphrase(words), "");
}

}  // namespace
