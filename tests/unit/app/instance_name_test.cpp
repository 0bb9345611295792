#include "app/instance_name.h"

#include <gtest/gtest.h>

namespace {

// Digests computed independently (Python's hashlib over the UTF-16LE bytes).
struct NameCase {
  std::u16string path;
  const char* want;
};

const NameCase kNames[] = {
    {u"", "Local\\Tessary-e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {u"Z:\\TMP\\NOTES.EXE", "Local\\Tessary-3c19708beff6ca052252211177c9c9084468cefe7d851d2b0a9e6793f0a9c34f"},
    // A unit above 0xFF: low byte first.
    {u"C:\\\u017D\\A.EXE", "Local\\Tessary-af55912ee257767704cfafa4da59ceb2a9dad8cd04ca897d1d2dabd9ed5541ed"},
};

TEST(InstanceName, IsPrefixAndSha256OfTheUtf16LeUnits) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(app::InstanceNameOf(c.path), c.want);
  }
}

TEST(InstanceName, DiffersForDifferentPaths) {
  EXPECT_NE(app::InstanceNameOf(u"C:\\A.EXE"), app::InstanceNameOf(u"C:\\B.EXE"));
}

}  // namespace
