/*
 * Checks ExportsUnencrypted, which judges only the chosen path. A path counts when it ends in
 * ".txt" in any letter case, even a bare ".txt". Another last extension, no dot, or an empty path
 * does not count.
 */
#include "mainwnd/copy_rules.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  std::u16string_view path;
  bool unencrypted;
};

const NameCase kNames[] = {
    {u"C:\\notes\\plain.txt", true},
    {u"C:\\notes\\PLAIN.TXT", true},
    {u"C:\\notes\\Plain.tXt", true},
    {u".txt", true},
    {u"C:\\notes\\copy.exe", false},
    {u"C:\\notes\\copy.txt.exe", false},
    {u"C:\\notes\\copy.txt.bak", false},
    {u"C:\\notes\\copytxt", false},
    {u"C:\\notes\\copy.tx", false},
    {u"txt", false},
    {u"", false},
};

TEST(CopyRules, TheChosenNameDecidesWhetherTheTextIsExportedUnencrypted) {
  for (const NameCase& c : kNames) {
    // The char16_t data is reinterpreted as TextChar, which only holds if TextChar has the same
    // size and encoding. The std::string built for the message narrows each unit.
    const std::basic_string_view<mainwnd::TextChar> path(reinterpret_cast<const mainwnd::TextChar*>(c.path.data()),
                                                         c.path.size());
    EXPECT_EQ(mainwnd::ExportsUnencrypted(path), c.unencrypted) << std::string(c.path.begin(), c.path.end());
  }
}

}  // namespace
