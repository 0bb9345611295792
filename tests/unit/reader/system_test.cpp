// The reader's file handling on this system: the size limit on what it reads and the test
// that tells whether --out would land on the document itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "reader/system.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a folder named with the process id, holding the sub folder that the ".." spelling
// passes through; TearDown removes it and all it holds.
class ReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qc-reader-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(ReaderFiles, ReadsUpToTheLimitAndRefusesOneByteMore) {
  const std::string file = Write("doc.bin", "0123456789");
  reader::FileBytes bytes;
  std::string why;
  // Starts true so the check below shows ReadWholeFile clearing it on success.
  bool tooLarge = true;
  // The limit is inclusive: a 10-byte file passes a limit of 10.
  ASSERT_TRUE(reader::ReadWholeFile(file, 10, bytes, why, tooLarge)) << why;
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "0123456789");

  // One byte over fails and sets tooLarge, and bytes ends up empty even though it held the earlier
  // read.
  EXPECT_FALSE(reader::ReadWholeFile(file, 9, bytes, why, tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_NE(why.find("too large"), std::string::npos) << why;
  EXPECT_EQ(bytes.size(), 0u);

  const std::string empty = Write("empty.bin", "");
  ASSERT_TRUE(reader::ReadWholeFile(empty, 10, bytes, why, tooLarge)) << why;
  EXPECT_EQ(bytes.size(), 0u);

  // A missing file also fails, but tooLarge stays false, which tells the two failures apart.
  EXPECT_FALSE(reader::ReadWholeFile((dir_ / "missing").string(), 10, bytes, why, tooLarge));
  EXPECT_FALSE(tooLarge);
}

TEST_F(ReaderFiles, AFileWithoutASizeIsCutOffAtTheLimit) {
  // A pipe says nothing of its size; its bytes past the limit are refused all the same.
  ::signal(SIGPIPE, SIG_IGN);  // the reader stops reading before the writer is done
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::FILE* writer = nullptr;
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread
  // while this one reads.
  std::thread feed([&] {
    writer = std::fopen(fifo.c_str(), "wb");
    // 100000 bytes, 30000 more than the limit passed below.
    const std::string chunk(100000, 'x');
    std::fwrite(chunk.data(), 1, chunk.size(), writer);
    std::fclose(writer);
  });
  reader::FileBytes bytes;
  std::string why;
  bool tooLarge = false;
  EXPECT_FALSE(reader::ReadWholeFile(fifo, 70000, bytes, why, tooLarge));
  EXPECT_TRUE(tooLarge) << why;
  // Joined after the read: joining first would wait for ever on the writer's open, which needs a
  // reader.
  feed.join();
}

TEST_F(ReaderFiles, SameFileComparesTheFileNotThePath) {
  const std::string doc = Write("doc.bin", "locked");
  const std::string twin = Write("twin.bin", "locked");
  fs::create_hard_link(doc, dir_ / "hard.bin");
  fs::create_symlink(doc, dir_ / "soft.bin");
  // The ".." spelling and both links reach doc's own file and must compare equal; equal bytes, a
  // path that does not exist and a folder must not.
  const struct {
    const char* what;
    std::string out;
    bool same;
  } cases[] = {
      {"the same path", doc, true},
      {"another spelling", (dir_ / "sub" / ".." / "doc.bin").string(), true},
      {"a hard link", (dir_ / "hard.bin").string(), true},
      {"a symbolic link", (dir_ / "soft.bin").string(), true},
      {"another file with the same bytes", twin, false},
      {"a file that does not exist yet", (dir_ / "new.txt").string(), false},
      {"a folder", (dir_ / "sub").string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(reader::SameFile(doc, c.out), c.same) << c.what;
}

}  // namespace
