/*
 * Table-driven checks of the storage path helpers. Each case gives a path and the name parts or
 * extension results expected for it. The cases cover backslash, forward-slash and UNC separators,
 * dots in folder names, the case of the extension, and an argument that is no path at all.
 */
#include "storage/paths.h"
#include "storage/extension.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentNames, FileNameAndDisplayName) {
  struct Case {
    const wchar_t* path;
    const wchar_t* fileName;
    const wchar_t* displayName;
  };
  // A dot in a folder name never counts, and only the last dot of the last component is cut:
  // C:\a.b\tax.2026.exe keeps tax.2026 as its display name.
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

namespace {

TEST(DocumentNames, ExtensionsOfTextFiles) {
  struct Case {
    const wchar_t* path;
    const wchar_t* extension;
    bool isText;
    const wchar_t* asExe;
  };
  // d.txt.bak ends in .bak, a suffix holding a space is no extension, .txtx is not .txt, and .TXT
  // matches case-insensitively; a bare .txt is itself the extension, so replacing it leaves only
  // .exe.
  const Case cases[] = {
      {L"C:\\d\\a.txt", L".txt", true, L"C:\\d\\a.exe"},
      {L"C:\\d\\b.TXT", L".TXT", true, L"C:\\d\\b.exe"},
      {L"C:\\d\\d.txt.bak", L".bak", false, L"C:\\d\\d.txt.exe"},
      {L"C:\\d.txt\\noext", L"", false, L"C:\\d.txt\\noext.exe"},
      {L"C:\\d\\x.t xt", L"", false, L"C:\\d\\x.t xt.exe"},
      {L"C:\\d\\.txt", L".txt", true, L"C:\\d\\.exe"},
      {L"--cleanup", L"", false, L"--cleanup.exe"},
      {L"C:\\d\\a.txtx", L".txtx", false, L"C:\\d\\a.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storage::Extension(c.path), c.extension) << c.path;
    EXPECT_EQ(storage::HasExtension(c.path, L".txt"), c.isText) << c.path;
    EXPECT_EQ(storage::ReplaceExtension(c.path, L".exe"), c.asExe) << c.path;
  }
}

}  // namespace
