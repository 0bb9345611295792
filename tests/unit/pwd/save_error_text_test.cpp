/*
 * Checks the English message shown when saving fails: a heading, then a line chosen by the save
 * status that names the target path. A general failure also gives the step, the error number and
 * the system's text for it, and when the target is missing the message points to the ".new" file
 * next to it and the plain name to rename it to.
 */
#include "pwd/save_error_text.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace {

// The expected strings are English, so the language is set once for the whole suite before any
// test runs.
class SaveErrorTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    i18n::Init();
    i18n::SetLanguage(std::string("en"));
  }
};

// Builds a failed result from status, system error and step, and can also mark that the new file
// was left behind, which adds the missing-file note.
storage::SaveResult Failed(storage::SaveStatus status, std::uint32_t error, std::uint8_t step, bool newLeft = false) {
  storage::SaveResult r = storage::SaveFailure(status, error, step);
  r.newLeft = newLeft;
  return r;
}

TEST_F(SaveErrorTextTest, NamesTheFileTheStepAndTheSystemError) {
  const std::wstring target = L"C:\\Users\\eva\\Tax notes.exe";
  struct Case {
    storage::SaveResult result;
    std::wstring want;
  };
  const Case cases[] = {
      {Failed(storage::SaveStatus::ReadOnly, 5, 0),
       L"The document wasn’t saved\n\nThe file “C:\\Users\\eva\\Tax notes.exe” is read-only."},
      {Failed(storage::SaveStatus::InUse, 32, 5),
       L"The document wasn’t saved\n\nThe file “C:\\Users\\eva\\Tax notes.exe” is in use by another program or is "
       L"read-only."},
      {Failed(storage::SaveStatus::Failed, 12345, 3),
       L"The document wasn’t saved\n\nCouldn’t save the document to “C:\\Users\\eva\\Tax notes.exe” (step 3, error "
       L"12345: " +
           keyflow::SystemErrorText(12345) + L")."},
  };
  for (const Case& c : cases) EXPECT_EQ(keyflow::SaveErrorText(c.result, target), c.want);
}

// With newLeft set, the path plus ".new" is named as the holder of the latest content, together
// with the bare file name to rename it to.
TEST_F(SaveErrorTextTest, TellsWhereTheNewestContentIsWhenTheTargetIsGone) {
  const std::wstring text =
      keyflow::SaveErrorText(Failed(storage::SaveStatus::Failed, 5, 5, true), L"D:\\docs\\plan.exe");
  EXPECT_NE(text.find(L"(step 5, error 5: "), std::wstring::npos) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(L").\n\nThe file “D:\\docs\\plan.exe” is now missing. The latest content is in "
                      L"“D:\\docs\\plan.exe.new”; just rename it to “plan.exe”."),
            std::wstring::npos);
}

// The system text is trimmed of a trailing period, newline and space so it fits inside "(…:
// text)."; an error number with no message gives empty text.
TEST_F(SaveErrorTextTest, SystemTextHasNoTrailingPunctuation) {
  const std::wstring text = keyflow::SystemErrorText(5);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), L'.');
  EXPECT_NE(text.back(), L'\n');
  EXPECT_NE(text.back(), L' ');
  EXPECT_EQ(keyflow::SystemErrorText(0x7FFFFFF0u), L"");  // no such message
}

}  // namespace
