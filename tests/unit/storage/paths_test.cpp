#include "storage/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentNames, FileNameAndDisplayName) {
  struct Case {
    const wchar_t* path;
    const wchar_t* fileName;
    const wchar_t* displayName;
  };
  const Case cases[] = {
      {L"C:\\Users\\eva\\Notes.exe", L"Notes.exe", L"Notes"},
      {L"C:\\a.b\\tax.2026.exe", L"tax.2026.exe", L"tax.2026"},
      {L"D:/mixed/slash.exe", L"slash.exe", L"slash"},
      {L"\\\\server\\share\\README", L"README", L"README"},
      {L"plain.exe", L"plain.exe", L"plain"},
      {L"C:\\dir.d\\noext", L"noext", L"noext"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storage::FileName(c.path), c.fileName);
    EXPECT_EQ(storage::DisplayName(c.path), c.displayName);
  }
}

}  // namespace
