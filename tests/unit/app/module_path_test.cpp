#include "app/module_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Behaves like GetModuleFileNameW for a path of the given length: copies what fits,
// returns the buffer size (and a cut-off string) when it does not fit.
struct FakeModule {
  std::wstring path;
  std::vector<std::uint32_t> sizesAsked;
  std::uint32_t operator()(wchar_t* buffer, std::uint32_t size) {
    sizesAsked.push_back(size);
    const std::size_t n = std::min<std::size_t>(path.size(), size - 1);
    std::wmemcpy(buffer, path.data(), n);
    buffer[n] = L'\0';
    return path.size() < size ? static_cast<std::uint32_t>(path.size()) : size;
  }
};

TEST(ModulePath, GrowsTheBufferByDoublingUntilThePathFits) {
  struct Case {
    std::size_t length;
    std::vector<std::uint32_t> sizes;
  };
  const Case cases[] = {
      {20, {260}},
      {259, {260}},
      {260, {260, 520}},  // a path filling the buffer exactly looks cut off
      {1000, {260, 520, 1040}},
      {32767, {260, 520, 1040, 2080, 4160, 8320, 16640, 33280}},
  };
  for (const Case& c : cases) {
    FakeModule fake{std::wstring(c.length, L'x'), {}};
    const std::wstring got = app::ReadGrowingPath(std::ref(fake));
    EXPECT_EQ(got.size(), c.length);
    EXPECT_EQ(fake.sizesAsked, c.sizes) << "length " << c.length;
  }
}

TEST(ModulePath, EmptyWhenTheCallFailsOrThePathNeverFits) {
  EXPECT_EQ(app::ReadGrowingPath([](wchar_t*, std::uint32_t) -> std::uint32_t { return 0; }), L"");
  FakeModule huge{std::wstring(40000, L'x'), {}};
  EXPECT_EQ(app::ReadGrowingPath(std::ref(huge)), L"");
  EXPECT_EQ(huge.sizesAsked.back(), 33280u);
}

}  // namespace
