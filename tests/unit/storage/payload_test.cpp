// Reading the document resource from the running image and from other executables.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/header.h"
#include "storage/payload.h"
#include "storage/payload_kind.h"

namespace {

using storage::PayloadKind;
using storage::SaveStatus;

std::wstring WinPath(const std::string& unixPath) {
  std::wstring path = L"Z:";
  for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

std::wstring Fixture(const char* kind) {
  return WinPath(std::string(QC_PAYLOAD_FIXTURES) + "/payload_" + kind + ".exe");
}

std::vector<std::uint8_t> GoldenBytes() {
  std::ifstream in(std::filesystem::path(WinPath(QC_GOLDEN_HEX)));
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : text.str()) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(ReadPayload, TheRunningProgramReadsItsOwnImage) {
  std::vector<std::uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(storage::ReadPayload(::GetModuleHandleW(nullptr), bytes));
  EXPECT_EQ(bytes, GoldenBytes());
  EXPECT_EQ(bytes.size(), 4096u + 119);
}

TEST(ReadPayloadFromFile, ReadsAndClassifiesEveryKindOfExecutable) {
  const std::vector<std::uint8_t> golden = GoldenBytes();
  struct Case {
    const char* kind;
    std::size_t size;
    PayloadKind want;
  };
  const Case cases[] = {
      {"none", 0, PayloadKind::None},         {"empty", 0, PayloadKind::None},
      {"golden", 4215, PayloadKind::Locked},  {"oldkind", 4215, PayloadKind::OldDeviceKind},
      {"damaged", 100, PayloadKind::Damaged}, {"foreign", 516, PayloadKind::Foreign},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes{9, 9};
    const storage::SaveResult r = storage::ReadPayloadFromFile(Fixture(c.kind), bytes);
    ASSERT_EQ(r.status, SaveStatus::Ok) << c.kind << ": error " << r.error;
    EXPECT_EQ(r.error, 0u) << c.kind;
    EXPECT_EQ(bytes.size(), c.size) << c.kind;
    EXPECT_EQ(storage::ClassifyPayload(true, bytes), c.want) << c.kind;
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(storage::ReadPayloadFromFile(Fixture("golden"), bytes).ok());
  EXPECT_EQ(bytes, golden);
}

TEST(ReadPayloadFromFile, ReportsFilesThatCannotBeLoadedWithTheSystemError) {
  wchar_t folder[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring text = std::wstring(folder) + L"qc-payload-not-an-exe.txt";
  {
    std::ofstream out(std::filesystem::path(text), std::ios::binary);
    out << "TESSARY\0 but a text file, not an executable";
  }
  // Which code a missing file gets differs between systems (126 on Windows, 2 under
  // Wine); it only has to be the loader's own.
  struct Case {
    std::wstring path;
    DWORD error;  // 0: any code
  };
  const Case cases[] = {
      {std::wstring(folder) + L"qc-no-such-file.exe", 0},
      {std::wstring(folder) + L"qc-no-such-folder\\doc.exe", 0},
      {text, ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes{1};
    const storage::SaveResult r = storage::ReadPayloadFromFile(c.path, bytes);
    EXPECT_EQ(r.status, SaveStatus::Failed);
    EXPECT_NE(r.error, 0u);
    if (c.error) {
      EXPECT_EQ(r.error, c.error);
    }
    EXPECT_TRUE(bytes.empty());
  }
  ::DeleteFileW(text.c_str());
}

// Damaged executables: cut short, or with bytes of the resource section changed. Reading
// them must end in a result, never in a crash, and never in bytes from outside the file.
TEST(ReadPayloadFromFile, SurvivesDamagedExecutables) {
  std::ifstream in(std::filesystem::path(Fixture("golden")), std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 4096u);
  // Where the resource section lies in the file.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(image[at]) |
                                                                   static_cast<unsigned char>(image[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t pe = u32(0x3C);
  const std::size_t sections = pe + 24 + u16(pe + 20);
  std::size_t rsrc = 0, rsrcSize = 0;
  for (std::uint32_t i = 0; i < u16(pe + 6); ++i) {
    const std::size_t header = sections + 40 * i;
    if (std::string(&image[header], 5) == ".rsrc") {
      rsrc = u32(header + 20);
      rsrcSize = u32(header + 16);
    }
  }
  ASSERT_GT(rsrc, 0u);

  wchar_t folder[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"qc-payload-damaged.exe";
  auto attempt = [&](const std::vector<char>& bytes, const std::string& what) {
    {
      std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint8_t> payload;
    const storage::SaveResult r = storage::ReadPayloadFromFile(path, payload);
    if (r.ok()) {
      EXPECT_LE(payload.size(), bytes.size()) << what;
    } else {
      EXPECT_NE(r.error, 0u) << what;
      EXPECT_TRUE(payload.empty()) << what;
    }
  };
  for (std::size_t size : {std::size_t{2}, std::size_t{64}, std::size_t{512}, rsrc, rsrc + 100,
                           image.size() / 2, image.size() - 1}) {
    attempt(std::vector<char>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size)),
            "cut to " + std::to_string(size));
  }
  // The directories, the names and the data entry come first in the section, the data after.
  const std::size_t tableBytes = std::min<std::size_t>(rsrcSize, 256);
  for (std::size_t at = rsrc; at < rsrc + tableBytes; ++at) {
    for (char value : {'\xFF', '\x7F', '\x00'}) {
      std::vector<char> damaged = image;
      damaged[at] = value;
      attempt(damaged, "byte " + std::to_string(at) + " = " + std::to_string(static_cast<unsigned char>(value)));
    }
  }
  ::DeleteFileW(path.c_str());
}

// After a save the running program's own path names a new file while the program still
// runs from the old one. Reading that path must read the new file: the loader would hand
// back the running image for it (Wine does, even for a file moved there afterwards).
TEST(ReadPayloadFromFile, ReadsTheFileAtTheRunningProgramsPathNotTheImage) {
  wchar_t buffer[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, buffer, MAX_PATH), 0u);
  const std::wstring self = buffer;
  const std::wstring aside = self + L".running";
  ASSERT_TRUE(::MoveFileExW(self.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING));
  struct PutBack {
    const std::wstring &self, &aside;
    ~PutBack() {
      ::DeleteFileW(self.c_str());
      ::MoveFileExW(aside.c_str(), self.c_str(), 0);
    }
  } putBack{self, aside};
  ASSERT_TRUE(::CopyFileW(Fixture("oldkind").c_str(), self.c_str(), FALSE));

  std::vector<std::uint8_t> atPath, expected, running;
  ASSERT_TRUE(storage::ReadPayloadFromFile(Fixture("oldkind"), expected).ok());
  ASSERT_TRUE(storage::ReadPayloadFromFile(self, atPath).ok());
  EXPECT_EQ(atPath, expected);
  EXPECT_EQ(storage::ClassifyPayload(true, atPath), PayloadKind::OldDeviceKind);
  EXPECT_TRUE(storage::IsRunningImageFile(self));  // the path the program was started from

  // The running image under its new name still reads as what it is.
  ASSERT_TRUE(storage::ReadPayloadFromFile(aside, running).ok());
  EXPECT_EQ(running, GoldenBytes());
  EXPECT_FALSE(storage::IsRunningImageFile(Fixture("golden")));
}

}  // namespace
