// The resource reader against the Windows loader on the same files: copies of the program
// and of the payload fixtures, whole and damaged. Runs under Wine (and on Windows).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reader/pe_resources.h"
#include "storage/payload.h"

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What each side says of one file: a document's bytes, "none", or a failure.
struct Answer {
  enum Kind { Document, None, Failure } kind;
  std::vector<std::uint8_t> bytes;
};

Answer Loader(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  const storage::SaveResult r = storage::ReadPayloadFromFile(path.wstring(), bytes);
  if (!r.ok()) return {Answer::Failure, {}};
  return bytes.empty() ? Answer{Answer::None, {}} : Answer{Answer::Document, bytes};
}

Answer Pure(const std::vector<std::uint8_t>& file) {
  reader::ResourceSpan span;
  switch (reader::FindDocumentResource(file, span)) {
    case reader::PeStatus::Found:
      if (span.size == 0) return {Answer::None, {}};
      return {Answer::Document, {file.begin() + span.offset, file.begin() + span.offset + span.size}};
    case reader::PeStatus::NotFound: return {Answer::None, {}};
    default: return {Answer::Failure, {}};
  }
}

std::filesystem::path Temp(const char* name) { return std::filesystem::temp_directory_path() / name; }

TEST(ReaderAgainstLoader, SameAnswersOnProgramCopies) {
  const std::filesystem::path tools = QC_TOOLS_DIR;
  const std::vector<std::filesystem::path> files = {
      tools / "payload_none.exe",   tools / "payload_golden.exe",  tools / "payload_oldkind.exe",
      tools / "payload_damaged.exe", tools / "payload_foreign.exe", tools / "payload_empty.exe",
      std::filesystem::path(QC_PROGRAM),
  };
  int documents = 0, nones = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    ASSERT_TRUE(std::filesystem::exists(path));
    const Answer loader = Loader(path);
    const Answer pure = Pure(ReadAll(path));
    ASSERT_NE(loader.kind, Answer::Failure);
    EXPECT_EQ(pure.kind, loader.kind);
    EXPECT_EQ(pure.bytes, loader.bytes);
    documents += loader.kind == Answer::Document;
    nones += loader.kind == Answer::None;
  }
  EXPECT_EQ(documents, 4);  // golden, oldkind, damaged, foreign
  EXPECT_EQ(nones, 3);      // none, empty, the program itself

  // A text file is no program for either.
  const auto text = Temp("qc-reader-text.exe");
  WriteAll(text, std::vector<std::uint8_t>(4096, 'x'));
  EXPECT_EQ(Loader(text).kind, Answer::Failure);
  EXPECT_EQ(Pure(ReadAll(text)).kind, Answer::Failure);
  std::filesystem::remove(text);
}

// On damaged copies the two may differ in how much damage they forgive (the loader
// binary-searches a directory, the reader reads all of it), never in the bytes: where
// both find a document it is the same one, where only the reader does it is the document
// the undamaged copy holds, and where the loader finds none the reader finds none or calls
// the file damaged.
TEST(ReaderAgainstLoader, NeverDisagreesOnBytesOfDamagedCopies) {
  const auto image = ReadAll(std::filesystem::path(QC_TOOLS_DIR) / "payload_golden.exe");
  ASSERT_GT(image.size(), 4096u);
  reader::ResourceSpan span;
  ASSERT_EQ(reader::FindDocumentResource(image, span), reader::PeStatus::Found);
  const auto path = Temp("qc-reader-damaged.exe");
  const std::vector<std::uint8_t> original(image.begin() + static_cast<std::ptrdiff_t>(span.offset),
                                          image.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
  int stricter = 0, forgiving = 0, checked = 0;
  auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
    WriteAll(path, bytes);
    const Answer loader = Loader(path);
    const Answer pure = Pure(bytes);
    ++checked;
    if (pure.kind == Answer::Document && loader.kind == Answer::Document) {
      EXPECT_EQ(pure.bytes, loader.bytes) << what;
    } else if (pure.kind == Answer::Document) {
      EXPECT_EQ(loader.kind, Answer::Failure) << what;
      EXPECT_EQ(pure.bytes, original) << what;
      ++forgiving;
    } else if (loader.kind == Answer::Document) {
      EXPECT_EQ(pure.kind, Answer::Failure) << what;
      ++stricter;
    } else if (loader.kind == Answer::None) {
      EXPECT_NE(pure.kind, Answer::Document) << what;
    }
  };
  // Where the resource directory starts in the file: the section holding the document.
  std::size_t directory = 0;
  {
    const std::uint32_t pe = image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | image[0x3F] << 24;
    const std::size_t sections = pe + 24 + (image[pe + 20] | image[pe + 21] << 8);
    for (unsigned i = 0; i < static_cast<unsigned>(image[pe + 6] | image[pe + 7] << 8); ++i) {
      const std::size_t h = sections + 40 * i;
      const std::size_t raw = image[h + 20] | image[h + 21] << 8 | image[h + 22] << 16 | image[h + 23] << 24;
      const std::size_t size = image[h + 16] | image[h + 17] << 8 | image[h + 18] << 16 | image[h + 19] << 24;
      if (span.offset >= raw && span.offset < raw + size) directory = raw;
    }
  }
  ASSERT_GT(directory, 0u);
  for (std::size_t size : {std::size_t{2}, std::size_t{64}, std::size_t{512}, directory, directory + 100,
                           span.offset + 10, image.size() - 1}) {
    check({image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size)}, "cut to " + std::to_string(size));
  }
  for (std::size_t at = directory; at < directory + 160; ++at) {
    for (std::uint8_t value : {0xFF, 0x00}) {
      auto damaged = image;
      damaged[at] = value;
      check(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
    }
  }
  std::filesystem::remove(path);
  std::printf("%d damaged copies checked; only the loader found the document in %d, only the reader in %d\n",
              checked, stricter, forgiving);
}

}  // namespace
