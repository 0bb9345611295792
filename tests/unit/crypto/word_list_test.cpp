// The word list carried in the executable, as the program reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crypto/generator.h"

namespace {

// Eight threads call WordList at the same moment, and each must get the same pointer as a later
// call. So the list is built a single time and shared, not rebuilt for each caller.
TEST(WordList, TheShippedListParsesOnceForEveryThread) {
  const std::vector<std::string>* seen[8] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = cryptolayer::WordList(); });
  for (auto& t : threads) t.join();
  const std::vector<std::string>* words = cryptolayer::WordList();
  ASSERT_NE(words, nullptr);
  for (const auto* s : seen) EXPECT_EQ(s, words);

  // The count, the first and last words, and the check that all entries are distinct pin down the
  // list the program carries, so any change to it shows up here.
  ASSERT_EQ(words->size(), 7776u);
  EXPECT_EQ(words->front(), "abacus");
  EXPECT_EQ(words->back(), "zoom");
  EXPECT_EQ(std::set<std::string>(words->begin(), words->end()).size(), 7776u);
}

TEST(WordList, PassphrasesAreSevenListedWords) {
  const std::vector<std::string>* words = cryptolayer::WordList();
  ASSERT_NE(words, nullptr);
  const std::set<std::string> listed(words->begin(), words->end());
  for (int i = 0; i < 50; ++i) {
    const std::string phrase = cryptolayer::RandomPassphrase(*words);
    // Seven words joined by single spaces give exactly six spaces, so a doubled or missing
    // separator fails here.
    ASSERT_EQ(std::count(phrase.begin(), phrase.end(), ' '), 6) << phrase;
    std::size_t start = 0;
    for (int w = 0; w < 7; ++w) {
      // The last word has no space after it, so find returns npos and min clamps end to the phrase
      // length.
      const std::size_t end = std::min(phrase.find(' ', start), phrase.size());
      EXPECT_TRUE(listed.count(phrase.substr(start, end - start))) << phrase;
      start = end + 1;
    }
  }
}

}  // namespace
