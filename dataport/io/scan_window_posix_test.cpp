#include "dataport/io/scan_window.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dataport::io {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kWindow = 64 * 1024;  // files of several windows are mapped
const std::string kSep = "<sep>";

class ScanWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "scan_window_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    name_ = (fs::path(tmpl) / "dfile").string();
  }
  void TearDown() override { fs::remove_all(fs::path(name_).parent_path()); }

  // A file of `size` bytes of 'x' with the separator at each of `at`.
  void put(std::int64_t size, const std::vector<std::int64_t>& at) {
    std::string bytes(static_cast<std::size_t>(size), 'x');
    for (std::int64_t a : at) bytes.replace(static_cast<std::size_t>(a), kSep.size(), kSep);
    std::ofstream(name_, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Where the separators are, scanned as the DFile scan does it; `cut`
  // (when not negative) shortens the file once the first window is in.
  std::vector<std::int64_t> scan(std::int64_t cut = -1) {
    Disk disk;
    ScanWindow in(disk, name_, kWindow);
    const auto sep = std::span(reinterpret_cast<const std::uint8_t*>(kSep.data()), kSep.size());
    const auto keepMax = static_cast<std::int64_t>(kSep.size()) - 1;
    std::vector<std::int64_t> found;
    std::int64_t windowAt = 0;
    std::int64_t keep = 0;
    while (in.next(keep) > 0) {
      if (cut >= 0) fs::resize_file(name_, static_cast<std::uintmax_t>(std::exchange(cut, -1)));
      std::int64_t start = 0;
      for (std::int64_t at; (at = in.find(start, sep)) >= 0; start = at + keepMax + 1) {
        found.push_back(windowAt + at);
      }
      keep = std::min(in.size() - start, keepMax);
      windowAt += in.size() - keep;
    }
    return found;
  }

  std::string name_;
};

TEST_F(ScanWindowTest, FindsEachSeparatorOnceWhereverTheWindowsCutIt) {
  const struct {
    const char* what;
    std::int64_t size;
    std::vector<std::int64_t> at;
  } cases[] = {
      {"across the end of a mapped window", 5 * kWindow, {100, kWindow - 2, 3 * kWindow - 4}},
      {"ending with a window", 5 * kWindow, {kWindow - 5, 2 * kWindow - 4 - 5}},
      {"into the last window, which is read", 3 * kWindow + 7,
       {3 * kWindow - 4 - 2, 3 * kWindow + 2}},
      {"at the end of a file of whole windows", 4 * kWindow, {0, 4 * kWindow - 5}},
  };
  for (const auto& c : cases) {
    put(c.size, c.at);
    EXPECT_EQ(scan(), c.at) << c.what;
  }
}

// Bytes the file no longer holds end the scan as a read of them would:
// the separators before the cut are found, and the program goes on.
TEST_F(ScanWindowTest, FileCutShortUnderTheScanEndsItWhereTheFileEnds) {
  std::vector<std::int64_t> at;
  for (std::int64_t a = 1000; a + 5 <= 8 * kWindow; a += 3000) at.push_back(a);
  for (const std::int64_t cut : {kWindow / 2 + 100, 3 * kWindow + 10, std::int64_t{0}}) {
    put(8 * kWindow, at);
    std::vector<std::int64_t> before;
    std::copy_if(at.begin(), at.end(), std::back_inserter(before),
                 [&](std::int64_t a) { return a + 5 <= cut; });
    EXPECT_EQ(scan(cut), before) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace dataport::io
