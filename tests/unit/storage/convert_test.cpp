// The conversion batch in-process under Wine, for every file it must refuse before any
// password is asked for: the report line of each, the report's heading and count, and what
// is left on disk (no target, no ".new", the sources as they were). Files with text ask for a
// password on the secure desktop, so they are tested end to end (tests/e2e/test_convert.py).
#include "storage/convert.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "storage/text_file.h"
#include "temp_folder.h"

namespace {

// The password dialog's guard process is started from the running executable, which is this
// test program: started that way it must not run the tests again.
const bool kNotAGuard = [] {
  if (std::wcsstr(::GetCommandLineW(), L"--desktop-guard") != nullptr) ::ExitProcess(0);
  return true;
}();

class ConvertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    i18n::Init();
    i18n::SetLanguage(std::string("en"));
  }

  std::wstring Path(const std::wstring& name) const { return folder_.Path(name); }

  std::wstring Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = Path(name);
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!bytes.empty()) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    sources_.emplace_back(path, bytes);
    return path;
  }

  bool Exists(const std::wstring& name) const {
    return ::GetFileAttributesW(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string Read(const std::wstring& path) const {
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    std::string bytes(4096, '\0');
    DWORD read = 0;
    ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
  }

  storagetest::TempFolder folder_{L"qc-convert-"};
  std::vector<std::pair<std::wstring, std::string>> sources_;
};

// The report split into its blocks (heading, count, lines, closing) and the lines.
struct Report {
  std::vector<std::wstring> blocks;
  std::vector<std::wstring> lines;
};

Report Parse(const std::wstring& text) {
  Report r;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(L"\n\n", start);
    r.blocks.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
  if (r.blocks.size() > 2) {
    const std::wstring& lines = r.blocks[2];
    for (std::size_t s = 0, e; s <= lines.size(); s = e + 1) {
      e = lines.find(L'\n', s);
      if (e == std::wstring::npos) e = lines.size();
      r.lines.push_back(lines.substr(s, e - s));
    }
  }
  return r;
}

std::wstring Quoted(const std::wstring& path) { return L"\u201C" + path + L"\u201D"; }

// The batch asks for a password at the first file it can read text from; here that would be
// a fault, and the dialog would wait for ever. Ends the test program instead.
std::wstring ConvertWithoutPassword(const std::vector<std::wstring>& paths, const std::wstring& open) {
  base::UniqueKernel done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread watchdog([event = done.get()] {
    if (::WaitForSingleObject(event, 30000) == WAIT_OBJECT_0) return;
    std::fputs("the batch asked for a password: a file it should refuse was read as text\n", stderr);
    std::fflush(stderr);
    ::ExitProcess(3);
  });
  keyflow::Mode mode;  // no owner, no progress window
  std::wstring report = storage::ConvertTextFiles(mode, paths, open);
  ::SetEvent(done.get());
  watchdog.join();
  return report;
}

TEST_F(ConvertTest, FilesThatCannotBecomeDocumentsEachGetTheirLineAndLeaveNothingBehind) {
  const std::wstring open = Path(L"doc.exe");
  Write(L"doc.exe", "the running document");
  const std::wstring big = Path(L"big.txt");
  ASSERT_TRUE(storagetest::MakeSparseFile(big, storage::kMaxTextFileRead + 1));
  const std::wstring held = Write(L"held.txt", "held text");
  const std::wstring growing = Write(L"growing.txt", "first half ");
  base::UniqueFile holder(::CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
  base::UniqueFile writer(::CreateFileW(growing.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder && writer);

  struct Case {
    std::wstring path;
    std::wstring line;  // the whole line, or its start up to the system's error text
  };
  const Case cases[] = {
      {Write(L"notes.pdf", "%PDF-1.4"),
       L": can\u2019t convert, only files with the .txt extension can become locked documents"},
      {Write(L"d.txt.bak", "backup"),
       L": can\u2019t convert, only files with the .txt extension can become locked documents"},
      {Path(L"--cleanup"),
       L": can\u2019t convert, only files with the .txt extension can become locked documents"},
      {Write(L"doc.txt", "would overwrite the running document"), L""},  // see below
      {Path(L"missing.txt"), L": can\u2019t read (error 2: "},
      {Write(L"binary.txt", std::string("MZ\x90\0\x03\0\0\0\x04\0", 10)), L": can\u2019t read (error 13: "},
      {Write(L"lone.TXT", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8)), L": can\u2019t read (error 1113: "},
      {Write(L"marked.txt", "\xEF\xBB\xBFok \xFF"), L": can\u2019t read (error 1113: "},
      {big, L": can\u2019t read (error 223: "},
      {held, L": can\u2019t read (error 32: "},
      {growing, L": can\u2019t read (error 32: "},
  };
  std::vector<std::wstring> paths;
  for (const Case& c : cases) paths.push_back(c.path);

  const Report report = Parse(ConvertWithoutPassword(paths, open));
  DWORD appended = 0;
  EXPECT_TRUE(::WriteFile(writer.get(), "second half", 11, &appended, nullptr)) << "the writer carries on";
  holder.reset();
  writer.reset();

  ASSERT_EQ(report.blocks.size(), 3u) << "heading, count and lines, without the closing line";
  EXPECT_EQ(report.blocks[0], L"Nothing was converted");
  EXPECT_EQ(report.blocks[1], L"Files converted: 0 of " + std::to_wstring(paths.size()) + L".");
  ASSERT_EQ(report.lines.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& line = report.lines[i];
    if (paths[i] == Path(L"doc.txt")) {
      EXPECT_EQ(line, Quoted(open) + L": this is the open document, skipped");
      continue;
    }
    const std::wstring want = Quoted(paths[i]) + cases[i].line;
    EXPECT_EQ(line.substr(0, want.size()), want) << "line " << i;
    if (cases[i].line.back() == L' ') EXPECT_EQ(line.back(), L')') << "line " << i;
  }

  // Nothing was written: no target, nothing half-made, the sources as they were.
  for (const wchar_t* name : {L"notes.exe", L"d.txt.exe", L"missing.exe", L"binary.exe", L"lone.exe", L"marked.exe",
                              L"big.exe", L"held.exe", L"growing.exe"}) {
    EXPECT_FALSE(Exists(name)) << std::string(name, name + std::wcslen(name));
  }
  EXPECT_EQ(Read(open), "the running document");
  for (const auto& [path, bytes] : sources_) {
    if (path == growing) continue;
    EXPECT_EQ(Read(path), bytes);
  }
  EXPECT_EQ(Read(growing), "first half second half");
  WIN32_FIND_DATAW found;
  const base::UniqueFind leftover(::FindFirstFileW((folder_.dir() + L"\\*.new").c_str(), &found));
  EXPECT_FALSE(leftover) << "a .new file was left behind";
}

TEST_F(ConvertTest, NothingToReportForNoFiles) {
  keyflow::Mode mode;
  EXPECT_EQ(storage::ConvertTextFiles(mode, {}, Path(L"doc.exe")), L"");
  // The batch's cancel predicate is asked before each file.
  mode.cancelled = [] { return true; };
  EXPECT_EQ(storage::ConvertTextFiles(mode, {Path(L"x.pdf")}, Path(L"doc.exe")), L"");
}

}  // namespace
