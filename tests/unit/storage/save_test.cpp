// Saving into copies of this test program, which carries the product's full resource table.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "pwd/save_error_text.h"
#include "storage/fault_seam.h"
#include "storage/payload.h"
#include "storage/save.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Path of the running test executable, which SetUp copies as the program into each test folder.
std::wstring ModuleFile() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Gives an empty vector when the file cannot be opened; a short read shrinks the result to the
// bytes actually read, so comparisons see what the disk held.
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

// Bytes that depend on the seed, wrapping modulo 256: seed 7 gives 7, 38, 69. Two payloads with
// different seeds always differ at position 0.
Bytes Payload(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31);
  return b;
}

// A failed read is recorded as a test failure rather than returned.
Bytes StoredPayload(const std::wstring& path) {
  Bytes bytes;
  EXPECT_TRUE(storage::ReadPayloadFromFile(path, bytes).ok());
  return bytes;
}

// Every resource of a file: (type, name, language) -> bytes, names written as text.
using ResourceMap = std::map<std::tuple<std::wstring, std::wstring, WORD>, Bytes>;
// Integer ids become "#n" text, so numbered and named resources share one key type in the map.
std::wstring IdText(LPCWSTR id) {
  return IS_INTRESOURCE(id) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id)) : std::wstring(id);
}
// Loads the file as an image-resource data file and walks types, names and languages through
// nested callbacks, passing the Walk through the LONG_PTR parameter. Each resource's bytes are
// copied out before owner releases the module.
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

// Creates or truncates the file, and succeeds only when every byte was written.
bool WriteFile(const std::wstring& path, const Bytes& bytes) {
  base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

using storage::testing::FaultPoint;
using Fault = std::optional<std::uint32_t>;

// Arms the fault seam for one test; the hook is removed again at the end of the scope.
struct ArmedFault {
  // The destructor always clears the hook, so an inner ArmedFault leaving scope would also remove
  // an outer one.
  explicit ArmedFault(storage::testing::FaultHook hook) { storage::testing::SetFaultHook(std::move(hook)); }
  ~ArmedFault() { storage::testing::SetFaultHook(nullptr); }
};

// Fails `point` with `error` every time it is reached.
storage::testing::FaultHook FailAt(FaultPoint point, std::uint32_t error) {
  // Any other point gets nullopt, meaning no fault, and the real operation runs.
  return [point, error](FaultPoint p, const std::wstring&) { return p == point ? Fault(error) : std::nullopt; };
}

class SaveTest : public ::testing::Test {
 protected:
  // Each test works in its own folder, named after the process id and a counter, with a fresh copy
  // of this program as the source; the target doc.exe does not exist yet.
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
  // The hook is cleared again so that no fault reaches the next test. Read-only flags are reset
  // because DeleteFileW refuses read-only files, and RemoveDirectoryW only succeeds once the
  // folder is empty.
  void TearDown() override {
    storage::testing::SetFaultHook(nullptr);
    for (const wchar_t* name : {L"\\program.exe", L"\\doc.exe", L"\\doc.exe.new", L"\\doc.exe.bak", L"\\copy.exe"}) {
      ::SetFileAttributesW((dir_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW((dir_ + name).c_str());
    }
    ::RemoveDirectoryW(dir_.c_str());
  }

  // Static and shared by every test in the process, so each SetUp gets a distinct folder.
  static inline int counter_ = 0;
  std::wstring dir_, program_, target_;
};

// WriteDocument(source, target, document, makeBackup) writes a copy of source carrying the
// document; after a success no .new work file may remain.
TEST_F(SaveTest, DocumentRoundTripsAndEmptyTextRemovesIt) {
  const Bytes document = Payload(70000, 7);
  auto r = storage::WriteDocument(program_, target_, document, false);
  ASSERT_TRUE(r.ok()) << r.step << " " << r.error;
  EXPECT_EQ(StoredPayload(target_), document);
  EXPECT_FALSE(Exists(target_ + L".new"));

  // Saving the emptied text from the file that holds a document takes the document out and
  // keeps every other resource exactly as it was.
  const ResourceMap before = AllResources(program_);
  // Source and target are the same path here. The comparison is with program_, which never held a
  // document.
  r = storage::WriteDocument(target_, target_, {}, false);
  ASSERT_TRUE(r.ok()) << r.step << " " << r.error;
  EXPECT_TRUE(StoredPayload(target_).empty());
  EXPECT_EQ(AllResources(target_), before);
}

TEST_F(SaveTest, RewritingTheTableKeepsEveryOtherResource) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(5000, 1), false).ok());
  const ResourceMap before = AllResources(program_);
  // Requiring more than five resources makes sure the equality below compares a real table.
  ASSERT_GT(before.size(), 5u);  // manifest, icon, version, word list, catalogs
  // Starts at 1, so the check below proves that the call set it to 0.
  std::uint32_t error = 1;
  ASSERT_TRUE(storage::RewriteResourcesWithoutPayload(target_, error));
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(AllResources(target_), before);
}

TEST_F(SaveTest, EmptyTextFromProgramWithoutDocumentCopiesItUnchanged) {
  // With no document to add or remove, the target must be a byte-identical copy of the program.
  ASSERT_TRUE(storage::WriteDocument(program_, target_, {}, false).ok());
  EXPECT_EQ(ReadFile(target_), ReadFile(program_));
}

TEST_F(SaveTest, FirstSaveMakesTheBackupAndLaterSavesLeaveIt) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(100, 1), false).ok());
  const Bytes old = ReadFile(target_);

  // With makeBackup set and a target present, bakLeft reports that .bak now holds the previous
  // file.
  auto r = storage::WriteDocument(program_, target_, Payload(200, 2), true);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.bakLeft);
  EXPECT_EQ(ReadFile(target_ + L".bak"), old);
  EXPECT_EQ(StoredPayload(target_), Payload(200, 2));

  // Without makeBackup the existing .bak is left alone, so it still holds the first save.
  r = storage::WriteDocument(program_, target_, Payload(300, 3), false);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.bakLeft);
  EXPECT_EQ(ReadFile(target_ + L".bak"), old);
  EXPECT_EQ(StoredPayload(target_), Payload(300, 3));
}

TEST_F(SaveTest, NewTargetNeedsNoBackup) {
  // There is nothing to back up, so no .bak is made even though one was asked for.
  auto r = storage::WriteDocument(program_, target_, Payload(100, 1), true);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.bakLeft);
  EXPECT_FALSE(Exists(target_ + L".bak"));
}

TEST_F(SaveTest, ReadOnlyTargetIsNotTouched) {
  ASSERT_TRUE(::CopyFileW(program_.c_str(), target_.c_str(), FALSE));
  ASSERT_TRUE(::SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
  const Bytes before = ReadFile(target_);
  // Read-only is caught before any work: step 0, error 5 (access denied), and no .new or .bak is
  // created.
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
  // Share mode 0 denies every other open of the target until held is reset.
  base::UniqueFile held(::CreateFileW(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  const auto started = std::chrono::steady_clock::now();
  const auto r = storage::WriteDocument(program_, target_, Payload(200, 2), false);
  const auto took = std::chrono::steady_clock::now() - started;
  held.reset();
  EXPECT_EQ(r.status, storage::SaveStatus::InUse);
  EXPECT_EQ(r.step, 5);
  EXPECT_TRUE(r.error == ERROR_SHARING_VIOLATION || r.error == ERROR_ACCESS_DENIED) << r.error;
  // The save retries before giving up; the retries must take at least 850 ms in all, and the
  // result is InUse at step 5, the swap.
  EXPECT_GE(took, std::chrono::milliseconds(850));
  EXPECT_EQ(ReadFile(target_), before);
  EXPECT_FALSE(Exists(target_ + L".new"));
}

TEST_F(SaveTest, BackupThatCannotBeReplacedLeavesTheTargetAsItWas) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(100, 1), false).ok());
  const Bytes before = ReadFile(target_);
  ASSERT_TRUE(::CopyFileW(program_.c_str(), (target_ + L".bak").c_str(), FALSE));
  // Holding .bak open means the old backup cannot be replaced. The save fails at step 5, reports
  // nothing left behind and keeps the target.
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

// A read-only .new left over from earlier must be cleared and replaced rather than stop the save.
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
  // A missing source and a missing folder both fail at step 1 with the system's own code.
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
  // The copy at step 1 goes through; the failure comes when the copy is read as a program.
  EXPECT_EQ(r.step, 2);
  EXPECT_NE(r.error, 0u);  // never "error 0", which the message would call success
  EXPECT_FALSE(Exists(target_ + L".new"));
  EXPECT_FALSE(Exists(target_));
}

// A listing of the resources that stops half way (the enumeration functions return FALSE)
// must not become an executable without the rest of its resources.
TEST_F(SaveTest, ResourceListingThatStopsEarlyFailsTheRewrite) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(5000, 1), false).ok());
  const Bytes saved = ReadFile(target_);
  struct Case {
    const char* what;
    std::function<Fault()> atThird;  // what happens at the third resource
  };
  const Case cases[] = {
      {"the system stops with a reason", [] { return Fault(ERROR_NOT_ENOUGH_MEMORY); }},
      {"the system stops without a reason", [] { return Fault(0); }},
      {"an allocation fails inside the callback", []() -> Fault { throw std::bad_alloc(); }},
  };
  for (const Case& c : cases) {
    // Counts ListResource calls; it is reset before the second call so that the third resource
    // fails again.
    int seen = 0;
    ArmedFault armed([&](FaultPoint p, const std::wstring&) -> Fault {
      // The fault strikes after some resources were already collected, so what must be rejected is
      // a partial listing.
      return p == FaultPoint::ListResource && ++seen == 3 ? c.atThird() : std::nullopt;
    });
    std::uint32_t error = 0;
    EXPECT_FALSE(storage::RewriteResourcesWithoutPayload(target_, error)) << c.what;
    EXPECT_NE(error, 0u) << c.what;
    EXPECT_EQ(ReadFile(target_), saved) << c.what;

    seen = 0;
    // Taking the document out of the file itself goes through the same rewrite and must fail at
    // step 2.
    const auto r = storage::WriteDocument(target_, target_, {}, false);
    EXPECT_EQ(r.status, storage::SaveStatus::Failed) << c.what;
    EXPECT_EQ(r.step, 2) << c.what;
    EXPECT_NE(r.error, 0u) << c.what;
    EXPECT_EQ(ReadFile(target_), saved) << c.what;
    EXPECT_FALSE(Exists(target_ + L".new")) << c.what;
  }
}

// Faults before the swap, each where a real one would strike: the target keeps the old
// document and no new file is left behind.
TEST_F(SaveTest, FaultsBeforeTheSwapKeepTheOldDocument) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(3000, 1), false).ok());
  const Bytes saved = ReadFile(target_);
  const Bytes document = Payload(4000, 9);
  struct Case {
    const char* what;
    storage::testing::FaultHook hook;
    std::uint8_t step;
    std::uint32_t error;
  };
  // The cases place faults at the copy (step 1), the flush (step 3) and the read-back check (step
  // 4). A fault with no system code becomes ERROR_GEN_FAILURE and a failed check becomes
  // ERROR_INVALID_DATA, so no failure reads as error 0.
  const Case cases[] = {
      {"no memory for a path after the copy",
       [](FaultPoint p, const std::wstring&) -> Fault {
         // The thrown bad_alloc must come back as a result carrying ERROR_NOT_ENOUGH_MEMORY;
         // EXPECT_NO_THROW below checks that it does not escape.
         if (p == FaultPoint::Copied) throw std::bad_alloc();
         return std::nullopt;
       },
       1, ERROR_NOT_ENOUGH_MEMORY},
      {"disk full at the flush", FailAt(FaultPoint::Flush, ERROR_DISK_FULL), 3, ERROR_DISK_FULL},
      {"the flush fails without a reason", FailAt(FaultPoint::Flush, 0), 3, ERROR_GEN_FAILURE},
      {"the document reads back changed",
       [&](FaultPoint p, const std::wstring& path) -> Fault {
         if (p != FaultPoint::Verify) return std::nullopt;
         Bytes bytes = ReadFile(path);
         // Flips one bit in the middle of the document inside the new file, so verification must
         // compare the document's bytes.
         const auto at = std::search(bytes.begin(), bytes.end(), document.begin(), document.end());
         EXPECT_NE(at, bytes.end());
         if (at != bytes.end()) at[document.size() / 2] ^= 0x01;
         EXPECT_TRUE(WriteFile(path, bytes));
         return std::nullopt;
       },
       4, ERROR_INVALID_DATA},
      {"the copy lost the catalogs and the word list",
       [&](FaultPoint p, const std::wstring& path) -> Fault {
         if (p != FaultPoint::Verify) return std::nullopt;
         // TRUE deletes every existing resource, leaving only the document, so verification must
         // also check the program's other resources.
         HANDLE update = ::BeginUpdateResourceW(path.c_str(), TRUE);
         EXPECT_TRUE(update);
         EXPECT_TRUE(::UpdateResourceW(update, L"PAYLOAD", L"CONTENT", 0, const_cast<std::uint8_t*>(document.data()),
                                       static_cast<DWORD>(document.size())));
         EXPECT_TRUE(::EndUpdateResourceW(update, FALSE));
         return std::nullopt;
       },
       4, ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    ArmedFault armed(c.hook);
    storage::SaveResult r;
    EXPECT_NO_THROW(r = storage::WriteDocument(program_, target_, document, true)) << c.what;
    EXPECT_EQ(r.status, storage::SaveStatus::Failed) << c.what;
    EXPECT_EQ(r.step, c.step) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    // makeBackup is set, yet no backup may remain after a save that failed before the swap.
    EXPECT_FALSE(r.newLeft || r.bakLeft) << c.what;
    EXPECT_EQ(ReadFile(target_), saved) << c.what;
    EXPECT_FALSE(Exists(target_ + L".new")) << c.what;
    EXPECT_FALSE(Exists(target_ + L".bak")) << c.what;
  }
}

// The swap: the new file cannot take the target's place. What is left where, and what the
// user is told, for a document that existed before and for a new name (a copy, an export).
TEST_F(SaveTest, FailedSwapPutsTheOldDocumentBackOrSaysWhereTheNewOneIs) {
  // English is fixed so the message can be searched for "now missing" below.
  i18n::Init();
  i18n::SetLanguage(std::string("en"));
  const Bytes document = Payload(2000, 5);
  struct Case {
    const char* what;
    bool targetExists, makeBackup;
    Fault moveError, restoreError;
    storage::SaveStatus status;
    std::uint32_t error;
    bool newLeft, bakLeft, targetIsOld;
  };
  using S = storage::SaveStatus;
  // Code 32 gives InUse; 112 and 5 give Failed; a move failing with 0 is reported as
  // ERROR_GEN_FAILURE. Only when both the move and the restore fail are .new and .bak left and the
  // target gone; without a prior target nothing is left.
  const Case cases[] = {
      {"backup made, move fails, backup moved back", true, true, 112, {}, S::Failed, 112, false, false, true},
      {"backup made, move and restore fail", true, true, 112, 5, S::Failed, 112, true, true, false},
      {"no backup, target busy", true, false, 32, {}, S::InUse, 32, false, false, true},
      {"move fails without a reason", true, false, 0, {}, S::Failed, ERROR_GEN_FAILURE, false, false, true},
      {"new name, move fails", false, false, 112, {}, S::Failed, 112, false, false, false},
      {"new name with backup asked, move fails", false, true, 5, {}, S::Failed, 5, false, false, false},
  };
  for (const Case& c : cases) {
    // Each case starts clean, with the target and its leftovers removed and read-only flags reset
    // first.
    for (const wchar_t* name : {L"", L".new", L".bak"}) {
      ::SetFileAttributesW((target_ + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW((target_ + name).c_str());
    }
    Bytes old;
    if (c.targetExists) {
      ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(1000, 3), false).ok());
      old = ReadFile(target_);
    }
    // Only moving the new file into place and moving the backup back are faulted; every earlier
    // step runs for real.
    ArmedFault armed([&](FaultPoint p, const std::wstring&) -> Fault {
      if (p == FaultPoint::MoveNew) return c.moveError;
      if (p == FaultPoint::Restore) return c.restoreError;
      return std::nullopt;
    });
    const auto r = storage::WriteDocument(program_, target_, document, c.makeBackup);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.step, 5) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.newLeft, c.newLeft) << c.what;
    EXPECT_EQ(r.bakLeft, c.bakLeft) << c.what;
    EXPECT_EQ(Exists(target_ + L".new"), c.newLeft) << c.what;
    EXPECT_EQ(Exists(target_ + L".bak"), c.bakLeft) << c.what;
    if (c.targetIsOld) {
      EXPECT_EQ(ReadFile(target_), old) << c.what;
    }
    if (!c.targetExists) {
      EXPECT_FALSE(Exists(target_)) << c.what;
    }
    // The message must name the .new path exactly when a new file was left, so the person can find
    // the newest document.
    const std::wstring message = keyflow::SaveErrorText(r, target_);
    const bool namesNew = message.find(target_ + L".new") != std::wstring::npos;
    EXPECT_EQ(namesNew, c.newLeft) << c.what;
    if (c.newLeft) {
      // Both files hold a whole document: the newest in the new file, the previous in the backup.
      EXPECT_NE(message.find(L"now missing"), std::wstring::npos);
      EXPECT_EQ(StoredPayload(target_ + L".new"), document);
      EXPECT_EQ(ReadFile(target_ + L".bak"), old);
    }
  }
}

// After a swap that failed half way the newest content is only in the new file, and the
// message told the person so. The next save of the document, even one that fails before its
// own swap, must not take that file away: it becomes the document again first.
TEST_F(SaveTest, NewFileLeftByAFailedSwapOutlivesTheNextSave) {
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(1000, 3), false).ok());
  const Bytes old = ReadFile(target_);
  const Bytes pointedTo = Payload(2000, 5);
  {
    // Both moves fail, so the newest content exists only in .new and the target is gone.
    ArmedFault armed([](FaultPoint p, const std::wstring&) -> Fault {
      if (p == FaultPoint::MoveNew) return 112u;
      if (p == FaultPoint::Restore) return 5u;
      return std::nullopt;
    });
    const auto r = storage::WriteDocument(program_, target_, pointedTo, true);
    ASSERT_TRUE(r.newLeft);
    ASSERT_FALSE(Exists(target_));
  }
  const struct {
    const char* what;
    FaultPoint point;
  } failures[] = {{"copy made", FaultPoint::Copied}, {"flush fails", FaultPoint::Flush}};
  for (const auto& f : failures) {
    // Even when the next save fails after the copy or at the flush, the target afterwards holds
    // pointedTo and .new is gone. This shows the leftover new file was moved into place before the
    // failing step, and .bak still holds old.
    ArmedFault armed(FailAt(f.point, 39));
    const auto r = storage::WriteDocument(program_, target_, Payload(3000, 7), true);
    EXPECT_EQ(r.status, storage::SaveStatus::Failed) << f.what;
    EXPECT_FALSE(r.newLeft) << f.what;
    EXPECT_EQ(StoredPayload(target_), pointedTo) << f.what;
    EXPECT_FALSE(Exists(target_ + L".new")) << f.what;
    EXPECT_EQ(ReadFile(target_ + L".bak"), old) << f.what;
  }
  // A later save that goes through replaces it as any save does.
  const auto r = storage::WriteDocument(program_, target_, Payload(3000, 7), true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(StoredPayload(target_), Payload(3000, 7));
}

// A resource table damaged so that the document is hidden: at start that is damage, not an
// empty document (which the first save would put aside and the clean-up would delete).
TEST_F(SaveTest, DamagedResourceTableThatHidesTheDocumentIsNotAnEmptyOne) {
  // The test program finds its own resources, which is what lets a missing document count as None
  // below.
  EXPECT_TRUE(storage::OwnResourcesFound(::GetModuleHandleW(nullptr)));
  ASSERT_TRUE(storage::WriteDocument(program_, target_, Payload(3000, 1), false).ok());
  Bytes image = ReadFile(target_);
  // The root of the resource directory sits at the start of the .rsrc section.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(image[at] | image[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t pe = u32(0x3C);
  // Section headers begin after the 24 bytes of signature and file header plus the optional
  // header, whose size sits at offset 20 of the PE header. Each section header is 40 bytes, with
  // its raw-data pointer at offset 20.
  const std::size_t sections = pe + 24 + u16(pe + 20);
  std::size_t root = 0;
  for (std::uint32_t i = 0; i < u16(pe + 6); ++i) {
    if (std::memcmp(&image[sections + 40 * i], ".rsrc", 5) == 0) root = u32(sections + 40 * i + 20);
  }
  ASSERT_GT(root, 0u);
  // Bytes 12 to 15 of the root directory hold its counts of named and id entries; zeroing both
  // hides every resource type, yet the file still opens.
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(root) + 12, 4, 0);  // no named and no numbered types
  const std::wstring damaged = dir_ + L"\\copy.exe";
  ASSERT_TRUE(WriteFile(damaged, image));

  struct Case {
    std::wstring path;
    storage::PayloadKind want;
  };
  // The same reader gives None for the program copy, which has no document and a sound table. It
  // gives Damaged for the copy whose table lists nothing, because its own resources are missing
  // too.
  const Case cases[] = {{program_, storage::PayloadKind::None}, {damaged, storage::PayloadKind::Damaged}};
  for (const Case& c : cases) {
    storage::ResourceFile file;
    DWORD error = 0;
    ASSERT_TRUE(file.Open(c.path, error)) << error;
    Bytes bytes;
    // Neither case yields bytes, so only the kind tells the empty document from the hidden one.
    EXPECT_EQ(storage::ReadStartPayload(file.module(), bytes), c.want);
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
