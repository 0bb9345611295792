// Saving into copies of this test program, which carries the product's full resource table.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/unique_handle.h"
#include "storage/payload.h"
#include "storage/save.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::wstring ModuleFile() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

Bytes ReadFile(const std::wstring& path) {
  base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  LARGE_INTEGER size{};
  ::GetFileSizeEx(file.get(), &size);
  Bytes bytes(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Bytes Payload(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31);
  return b;
}

Bytes StoredPayload(const std::wstring& path) {
  Bytes bytes;
  EXPECT_TRUE(storage::ReadPayloadFromFile(path, bytes).ok());
  return bytes;
}

// Every resource of a file: (type, name, language) -> bytes, names written as text.
using ResourceMap = std::map<std::tuple<std::wstring, std::wstring, WORD>, Bytes>;
std::wstring IdText(LPCWSTR id) {
  return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id)) : std::wstring(id);
}
ResourceMap AllResources(const std::wstring& path) {
  struct Walk {
    HMODULE module;
    ResourceMap map;
  } walk{::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE), {}};
  base::UniqueModule owner(walk.module);
  ::EnumResourceTypesW(
      walk.module,
      [](HMODULE m, LPWSTR type, LONG_PTR p) -> BOOL {
        ::EnumResourceNamesW(
            m, type,
            [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR p) -> BOOL {
              ::EnumResourceLanguagesW(
                  m, type, name,
                  [](HMODULE m, LPCWSTR type, LPCWSTR name, WORD lang, LONG_PTR p) -> BOOL {
                    HRSRC r = ::FindResourceExW(m, type, name, lang);
                    const auto* data = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(m, r)));
                    reinterpret_cast<Walk*>(p)->map[{IdText(type), IdText(name), lang}] =
                        Bytes(data, data + ::SizeofResource(m, r));
                    return TRUE;
                  },
                  p);
              return TRUE;
            },
            p);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&walk));
  return walk.map;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"qc-save-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter_++);
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    program_ = dir_ + L"\\program.exe";
    ASSERT_TRUE(::CopyFileW(ModuleFile().c_str(), program_.c_str(), FALSE));
    target_ = dir_ + L"\\doc.exe";
  }
  void TearDown() override {
    for (const wchar_t* name : {L"\\program.exe", L"\\doc.exe", L"\\doc.exe.new", L"\\doc.exe.bak", L"\\copy.exe"}) {
      ::SetFileAttributesW((dir_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW((dir_ + name).c_str());
    }
    ::RemoveDirectoryW(dir_.c_str());
  }

  static inline int counter_ = 0;
  std::wstring dir_, program_, target_;
};

TEST_F(SaveTest, DocumentRoundTripsAndEmptyTextRemovesIt) {
  const Bytes document = Payload(70000, 7);
  auto r = storage::WriteDocument(program_, target_, document, false);
  ASSERT_TRUE(r.ok()) << r.step << " " << r.error;
  EXPECT_EQ(StoredPayload(target_), document);
  EXPECT_FALSE(Exists(target_ + L".new"));

  // Saving the emptied text from the file that holds a document takes the document out and
  // keeps every other resource exactly as it was.
  const ResourceMap before = AllResources(program_);
  r = storage::WriteDocument(target_, target_, {}, false);
  ASSERT_TRUE(r.ok()) << r.step << " " << r.error;
  EXPECT_TRUE(StoredPayload(target_).empty());
  EXPECT_EQ(AllResources(target_), before);
}

TEST_F(SaveTest, RewritingTheTableKeepsEveryOtherResource) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(5000, 1), false).ok());
  const ResourceMap before = AllResources(program_);
  ASSERT_GT(before.size(), 5u);  // manifest, icon, version, word list, catalogs
  std::uint32_t error = 1;
  ASSERT_TRUE(storage::RewriteResourcesWithoutPayload(target_, error));
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(AllResources(target_), before);
}

TEST_F(SaveTest, EmptyTextFromProgramWithoutDocumentCopiesItUnchanged) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, {}, false).ok());
  EXPECT_EQ(ReadFile(target_), ReadFile(program_));
}

TEST_F(SaveTest, FirstSaveMakesTheBackupAndLaterSavesLeaveIt) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(100, 1), false).ok());
  const Bytes old = ReadFile(target_);

  auto r = storage::WriteDocument(program_, target_, Payload(200, 2), true);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.bakLeft);
  EXPECT_EQ(ReadFile(target_ + L".bak"), old);
  EXPECT_EQ(StoredPayload(target_), Payload(200, 2));

  r = storage::WriteDocument(program_, target_, Payload(300, 3), false);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.bakLeft);
  EXPECT_EQ(ReadFile(target_ + L".bak"), old);
  EXPECT_EQ(StoredPayload(target_), Payload(300, 3));
}

TEST_F(SaveTest, NewTargetNeedsNoBackup) {
  auto r = storage::WriteDocument(program_, target_, Payload(100, 1), true);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.bakLeft);
  EXPECT_FALSE(Exists(target_ + L".bak"));
}

TEST_F(SaveTest, ReadOnlyTargetIsNotTouched) {
  ASSERT_TRUE(::CopyFileW(program_.c_str(), target_.c_str(), FALSE));
  ASSERT_TRUE(::SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
  const Bytes before = ReadFile(target_);
  const auto r = storage::WriteDocument(program_, target_, Payload(100, 1), true);
  EXPECT_EQ(r.status, storage::SaveStatus::ReadOnly);
  EXPECT_EQ(r.error, 5u);
  EXPECT_EQ(r.step, 0);
  EXPECT_EQ(ReadFile(target_), before);
  EXPECT_FALSE(Exists(target_ + L".new"));
  EXPECT_FALSE(Exists(target_ + L".bak"));
}

TEST_F(SaveTest, TargetHeldByAnotherProgramIsInUseAfterTheRetries) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(100, 1), false).ok());
  const Bytes before = ReadFile(target_);
  base::UniqueFile held(::CreateFileW(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  const auto started = std::chrono::steady_clock::now();
  const auto r = storage::WriteDocument(program_, target_, Payload(200, 2), false);
  const auto took = std::chrono::steady_clock::now() - started;
  held.reset();
  EXPECT_EQ(r.status, storage::SaveStatus::InUse);
  EXPECT_EQ(r.step, 5);
  EXPECT_TRUE(r.error == ERROR_SHARING_VIOLATION || r.error == ERROR_ACCESS_DENIED) << r.error;
  EXPECT_GE(took, std::chrono::milliseconds(850));
  EXPECT_EQ(ReadFile(target_), before);
  EXPECT_FALSE(Exists(target_ + L".new"));
}

TEST_F(SaveTest, BackupThatCannotBeReplacedLeavesTheTargetAsItWas) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(100, 1), false).ok());
  const Bytes before = ReadFile(target_);
  ASSERT_TRUE(::CopyFileW(program_.c_str(), (target_ + L".bak").c_str(), FALSE));
  base::UniqueFile held(::CreateFileW((target_ + L".bak").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  const auto r = storage::WriteDocument(program_, target_, Payload(200, 2), true);
  held.reset();
  EXPECT_EQ(r.status, storage::SaveStatus::Failed);
  EXPECT_EQ(r.step, 5);
  EXPECT_FALSE(r.bakLeft);
  EXPECT_FALSE(r.newLeft);
  EXPECT_EQ(ReadFile(target_), before);
  EXPECT_FALSE(Exists(target_ + L".new"));
}

TEST_F(SaveTest, StaleReadOnlyNewFileDoesNotBlock) {
  const std::wstring stale = target_ + L".new";
  base::UniqueFile f(::CreateFileW(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  f.reset();
  ASSERT_TRUE(::SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(100, 1), false).ok());
  EXPECT_EQ(StoredPayload(target_), Payload(100, 1));
  EXPECT_FALSE(Exists(stale));
}

TEST_F(SaveTest, FailuresBeforeTheSwapLeaveNoNewFile) {
  struct Case {
    std::wstring source, target;
    std::uint32_t error;
  };
  const Case cases[] = {
      {dir_ + L"\\missing.exe", target_, ERROR_FILE_NOT_FOUND},
      {program_, dir_ + L"\\no such folder\\doc.exe", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    const auto r = storage::WriteDocument(c.source, c.target, Payload(100, 1), true);
    EXPECT_EQ(r.status, storage::SaveStatus::Failed);
    EXPECT_EQ(r.step, 1);
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(Exists(c.target + L".new"));
    EXPECT_FALSE(Exists(c.target));
  }
}

TEST_F(SaveTest, SourceThatIsNoProgramFailsInTheResourceStep) {
  const std::wstring notProgram = dir_ + L"\\copy.exe";
  base::UniqueFile f(::CreateFileW(notProgram.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  ::WriteFile(f.get(), "plain text, not a program", 25, &written, nullptr);
  f.reset();
  const auto r = storage::WriteDocument(notProgram, target_, Payload(100, 1), false);
  EXPECT_EQ(r.status, storage::SaveStatus::Failed);
  EXPECT_EQ(r.step, 2);
  EXPECT_NE(r.error, 0u);  // never "error 0", which the message would call success
  EXPECT_FALSE(Exists(target_ + L".new"));
  EXPECT_FALSE(Exists(target_));
}

}  // namespace
