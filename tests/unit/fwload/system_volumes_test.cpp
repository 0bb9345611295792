// The Win32 side of the loader under Wine: writing the image file, the refusals of drives
// that are not boot drives, the digest check, the built firmware image against the image
// rules, and the device set that lists through a loader.
#include <windows.h>

#include <gtest/gtest.h>

#include <cryptopp/sha.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fwload/boot_drive.h"
#include "fwload/embedded.h"
#include "fwload/system_volumes.h"

namespace fwload {
namespace {

// Builds a folder per process under the temp path, ending in a backslash. CreateDirectoryW failing
// because the folder exists is ignored.
std::wstring TempFolder() {
  wchar_t base[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, base);
  std::wstring folder = std::wstring(base) + L"qc-fwload-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  // Reads the whole file as binary; a file that cannot be opened gives an empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteImage, WritesEveryByteUnderItsNameAndReplacesAnOldCopy) {
  const std::wstring folder = TempFolder();
  // Three 64 KiB pieces are 196,608 bytes, so 200,000 bytes leaves a partial fourth piece.
  std::vector<std::uint8_t> image(200000);  // more than three 64 KiB pieces
  // The (i >> 9) term shifts the pattern every 512 bytes, so a piece written in the wrong place or
  // twice changes the file.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  ASSERT_TRUE(WriteImage(folder, image.data(), image.size()));
  const std::wstring path = folder + L"quillcrest_pico_rp2350.uf2";
  EXPECT_EQ(ReadAll(path), image);
  const std::vector<std::uint8_t> smaller(512, 0x5A);
  // The 512-byte write must replace the whole 200,000-byte file, not just overwrite its start.
  ASSERT_TRUE(WriteImage(folder, smaller.data(), smaller.size()));
  EXPECT_EQ(ReadAll(path), smaller);

  // The folder must end in a backslash. Null data, zero size and a folder that does not exist are
  // refused as well.
  EXPECT_FALSE(WriteImage(folder.substr(0, folder.size() - 1), image.data(), image.size())) << "no final backslash";
  EXPECT_FALSE(WriteImage(folder, nullptr, 512));
  EXPECT_FALSE(WriteImage(folder, image.data(), 0));
  EXPECT_FALSE(WriteImage(folder + L"missing\\", image.data(), image.size()));
  ::DeleteFileW(path.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

TEST(BootVolumes, OrdinaryDrivesAndMalformedRootsAreNotBootDrives) {
  // Covers ordinary drives and roots without a backslash, with two letters, with a digit, with a
  // forward slash, empty, or a device path.
  for (const wchar_t* root : {L"C:\\", L"Z:\\", L"C:", L"CC:\\", L"1:\\", L"C:/", L"", L"\\\\.\\C:\\"}) {
    EXPECT_FALSE(IsBootVolume(root)) << root;
  }
  // The test machine has no boot drive, so any root listed is a failure.
  for (const std::wstring& root : BootVolumes()) ADD_FAILURE() << "unexpected boot drive " << root.c_str();
}

TEST(EmbeddedImage, DigestAndTheBuiltImage) {
  // QC_TEST_FIRMWARE_UF2 is the path of the built firmware file, set when the tests are built.
  std::ifstream in(QC_TEST_FIRMWARE_UF2, std::ios::binary);
  const std::vector<std::uint8_t> uf2(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(uf2.empty());
  EXPECT_TRUE(IsValidImage(uf2.data(), uf2.size())) << "the firmware the program carries obeys the image rules";

  std::uint8_t digest[32];
  // The SHA-256 of the file must match. Flipping one bit of the digest, or passing null data, must
  // not match.
  CryptoPP::SHA256().CalculateDigest(digest, uf2.data(), uf2.size());
  EXPECT_TRUE(MatchesDigest(uf2.data(), uf2.size(), digest));
  digest[31] ^= 1;
  EXPECT_FALSE(MatchesDigest(uf2.data(), uf2.size(), digest));
  EXPECT_FALSE(MatchesDigest(nullptr, 0, digest));

  // This test program has no resource 121: no image, and the loader it gets writes nothing.
  std::size_t size = 1;
  EXPECT_EQ(EmbeddedImage(size), nullptr);
  EXPECT_EQ(size, 0u);
  auto loader = picosetup::MakeLoader();
  ASSERT_TRUE(loader);
  EXPECT_FALSE(loader->ImageValid());
}

TEST(WithLoader, ListsThroughTheLoaderAndKeepsTheOpenFunction) {
  bool opened = false;
  pico::Devices devices{[] { return std::vector<std::wstring>{L"COM3", L"COM4"}; },
                        [&](const std::wstring&) -> std::unique_ptr<pico::Transport> {
                          opened = true;
                          return nullptr;
                        }};
  // No image: drives fail, ports pass.
  std::vector<std::wstring> drives;
  // A loader with no image and no write function: a drive that appears fails the load, and the
  // ports still pass.
  auto loader = std::make_shared<Loader>(Volumes{[&] { return drives; }, nullptr}, nullptr, 0, Timing{});
  const pico::Devices wrapped = WithLoader(devices, loader);
  EXPECT_EQ(wrapped.list(), (std::vector<std::wstring>{L"COM3", L"COM4"}));
  drives = {L"E:\\"};
  EXPECT_EQ(wrapped.list().size(), 2u);
  EXPECT_EQ(loader->State(), LoadState::Failed);
  // open goes through to the original device set's function.
  wrapped.open(L"COM3");
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace fwload
