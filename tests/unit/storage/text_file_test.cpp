// Reading and writing text files on the real file system (under Wine in the test run).
#include "storage/text_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "storage/paths.h"
#include "temp_folder.h"

namespace {

// Each test gets its own folder under %TEMP%, named from the prefix and the process id, whose
// files are deleted when the fixture is destroyed.
class TextFileTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::wstring& name) const { return folder_.Path(name); }
  // result receives the status and system error; the text comes back as a string, empty whenever
  // the read fails.
  std::string ReadBack(const std::wstring& path, storage::SaveResult& result) {
    CryptoPP::SecByteBlock text(0);
    result = storage::ReadTextFile(path, text);
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  }
  storagetest::TempFolder folder_{L"qc-textfile-"};
  // Declared after folder_ so that it binds to an already constructed folder; swapping the two
  // members would leave it dangling.
  const std::wstring& dir_ = folder_.dir();
};

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST_F(TextFileTest, WrittenBytesReadBackAsText) {
  const std::wstring path = Path(L"notes.txt");
  // 4 + 5 + 2 = 11 bytes; reading turns the lone LF into CR LF, while the file keeps all 11.
  ASSERT_TRUE(storage::WriteTextFile(path, Bytes("one\ntwo\r\n\xC5\x99")).ok());
  storage::SaveResult result;
  EXPECT_EQ(ReadBack(path, result), "one\r\ntwo\r\n\xC5\x99");
  EXPECT_TRUE(result.ok());
  // Written exactly as given: no byte-order mark, the lone LF kept.
  base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  ::GetFileSizeEx(file.get(), &size);
  EXPECT_EQ(size.QuadPart, 11);
}

TEST_F(TextFileTest, FailuresCarryTheSystemError) {
  storage::SaveResult result;
  ReadBack(Path(L"missing.txt"), result);
  EXPECT_EQ(result.status, storage::SaveStatus::Failed);
  EXPECT_EQ(result.error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  const std::wstring held = Path(L"held.txt");
  ASSERT_TRUE(storage::WriteTextFile(held, Bytes("x")).ok());
  {
    // Share mode 0 shuts out every other open, so both the read and the write below must report a
    // sharing violation.
    base::UniqueFile writer(::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    ReadBack(held, result);
    EXPECT_EQ(result.error, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(storage::WriteTextFile(held, Bytes("y")).error, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
  }

  // A file another program is still writing, one that lets readers in: reading it now would
  // take a text that is not finished, so it is refused, and the writer carries on undisturbed.
  const std::wstring growing = Path(L"growing.txt");
  {
    base::UniqueFile writer(::CreateFileW(growing.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(writer);
    DWORD written = 0;
    // The writer allows readers and writers, yet the read is still expected to fail with a sharing
    // violation and no text.
    ASSERT_TRUE(::WriteFile(writer.get(), "first half ", 11, &written, nullptr));
    EXPECT_EQ(ReadBack(growing, result), "");
    EXPECT_EQ(result.status, storage::SaveStatus::Failed);
    EXPECT_EQ(result.error, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    // The writer's second write must still succeed after the refused read.
    ASSERT_TRUE(::WriteFile(writer.get(), "second half", 11, &written, nullptr));
  }
  // Once the writer is closed at the end of the block, the full text reads back.
  EXPECT_EQ(ReadBack(growing, result), "first half second half");
  EXPECT_TRUE(result.ok());

  const std::wstring big = Path(L"big.txt");
  // A sparse file one byte over the limit yields TooLarge with ERROR_FILE_TOO_LARGE, at no disk
  // cost.
  ASSERT_TRUE(storagetest::MakeSparseFile(big, storage::kMaxTextFileRead + 1));
  ReadBack(big, result);
  EXPECT_EQ(result.status, storage::SaveStatus::TooLarge);
  EXPECT_EQ(result.error, static_cast<std::uint32_t>(ERROR_FILE_TOO_LARGE));

  const std::wstring binary = Path(L"binary.txt");
  ASSERT_TRUE(storage::WriteTextFile(binary, Bytes(std::string("MZ\0\0\x90", 5))).ok());
  EXPECT_EQ(ReadBack(binary, result), "");
  // Its NUL bytes make it binary; 13 is the Win32 ERROR_INVALID_DATA.
  EXPECT_EQ(result.error, 13u);
}

TEST_F(TextFileTest, SameFileByIdentityOrByName) {
  const std::wstring a = Path(L"a.exe");
  ASSERT_TRUE(storage::WriteTextFile(a, Bytes("a")).ok());
  const std::wstring b = Path(L"b.exe");
  ASSERT_TRUE(storage::WriteTextFile(b, Bytes("b")).ok());
  // A "." segment and a different case still name the same existing file.
  EXPECT_TRUE(storage::SameFile(a, dir_ + L"\\.\\A.EXE"));
  EXPECT_FALSE(storage::SameFile(a, b));
  // A file that does not exist yet is compared by its full name.
  EXPECT_TRUE(storage::SameFile(dir_ + L"\\new.exe", dir_ + L"\\sub\\..\\NEW.exe"));
  EXPECT_FALSE(storage::SameFile(dir_ + L"\\new.exe", a));
}

}  // namespace
