// The unencrypted export file and the file-identity check that keeps Save a copy off the open
// document.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "storage/text_file.h"

namespace {

std::wstring TempFolder() {
  wchar_t base[MAX_PATH];
  ::GetTempPathW(MAX_PATH, base);
  std::wstring folder = std::wstring(base) + L"qc-text-file-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string ReadAll(const std::wstring& path) {
  base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "<missing>";
  std::string bytes(1 << 16, '\0');
  DWORD read = 0;
  ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

storage::SaveResult Write(const std::wstring& path, const std::string& bytes) {
  return storage::WriteTextFile(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(WriteTextFile, WritesTheBytesAsGivenAndReplacesAnOlderFile) {
  const std::wstring path = TempFolder() + L"\\export.txt";
  ASSERT_TRUE(Write(path, std::string(5000, 'x')).ok());
  // UTF-8 without a byte-order mark, CR LF and a lone LF kept as they are; shorter than before.
  const std::string text = "Z\xC3\xBCrich\r\nline two\nend";
  const storage::SaveResult result = Write(path, text);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.error, 0u);
  EXPECT_EQ(ReadAll(path), text);
  ASSERT_TRUE(Write(path, "").ok());
  EXPECT_EQ(ReadAll(path), "");
  ::DeleteFileW(path.c_str());
}

TEST(WriteTextFile, ReportsTheSystemErrorWhenTheFileCannotBeMade) {
  const std::wstring folder = TempFolder();
  const storage::SaveResult missing = Write(folder + L"\\no-such-folder\\export.txt", "text");
  EXPECT_EQ(missing.status, storage::SaveStatus::Failed);
  EXPECT_EQ(missing.error, static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND));

  // Held open by another program without sharing: nothing is written over it.
  const std::wstring held = folder + L"\\held.txt";
  ASSERT_TRUE(Write(held, "old").ok());
  {
    base::UniqueFile holder(::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const storage::SaveResult busy = Write(held, "new");
    EXPECT_EQ(busy.status, storage::SaveStatus::Failed);
    EXPECT_EQ(busy.error, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(ReadAll(held), "old");
  ::DeleteFileW(held.c_str());
}

TEST(SameFile, KnowsAFileUnderAnySpellingAndTellsOthersApart) {
  const std::wstring folder = TempFolder();
  const std::wstring doc = folder + L"\\doc.exe";
  const std::wstring other = folder + L"\\other.exe";
  ASSERT_TRUE(Write(doc, "a").ok());
  ASSERT_TRUE(Write(other, "a").ok());
  EXPECT_TRUE(storage::SameFile(doc, doc));
  EXPECT_TRUE(storage::SameFile(doc, folder + L"\\DOC.EXE"));
  EXPECT_TRUE(storage::SameFile(doc, folder + L"\\.\\sub\\..\\doc.exe"));
  EXPECT_FALSE(storage::SameFile(doc, other));
  // A name that does not exist yet (a new copy) is compared by its full path.
  EXPECT_FALSE(storage::SameFile(doc, folder + L"\\copy.exe"));
  EXPECT_TRUE(storage::SameFile(folder + L"\\new.exe", folder + L"\\NEW.exe"));
  ::DeleteFileW(doc.c_str());
  ::DeleteFileW(other.c_str());
}

}  // namespace
