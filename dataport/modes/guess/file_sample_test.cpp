#include "dataport/modes/guess/file_sample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace dataport::guess {
namespace {

namespace fs = std::filesystem;

// The bytes of a window: what is asked, cut at `most`, at the end of the
// file as it is, and nothing for what lies outside it; a file measured
// longer than it is (cut since) gives what it still has.
TEST(FileSample, WindowsAreCutWhereTheFileOrTheLimitEnds) {
  struct Case {
    std::int64_t measured, off, count, most;
    std::int64_t firstByte, length;  ///< what comes back: bytes firstByte, firstByte + 1, ...
  };
  const std::int64_t kSize = FileSample::kWindow + 10;
  const Case cases[] = {
      {kSize, 0, 64, FileSample::kWindow, 0, 64},
      {kSize, 5, kSize, FileSample::kWindow, 5, FileSample::kWindow},
      {kSize, 5, kSize, FileSample::kLargestTable, 5, kSize - 5},
      {kSize, kSize - 3, 64, FileSample::kWindow, kSize - 3, 3},
      {kSize, kSize, 64, FileSample::kWindow, 0, 0},
      {kSize, -1, 64, FileSample::kWindow, 0, 0},
      {kSize, 0, 0, FileSample::kWindow, 0, 0},
      {kSize, 0, 64, 0, 0, 0},
      {kSize + 100, kSize - 2, 64, FileSample::kWindow, kSize - 2, 2},
  };
  const fs::path path = fs::temp_directory_path() / ("file_sample_test." + std::to_string(std::random_device{}()));
  {
    std::vector<char> bytes(static_cast<std::size_t>(kSize));
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 7 % 251);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  io::Disk disk;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "off " << c.off << " count " << c.count << " most " << c.most);
    const FileSample file(disk, path.string(), c.measured);
    const std::vector<std::uint8_t> got = file.read(c.off, c.count, c.most);
    ASSERT_EQ(static_cast<std::int64_t>(got.size()), c.length);
    for (std::int64_t k = 0; k < c.length; k += 4099) {
      EXPECT_EQ(got[static_cast<std::size_t>(k)], (c.firstByte + k) * 7 % 251);
    }
  }
  disk.closeAll(nullptr);
  fs::remove(path);
}

}  // namespace
}  // namespace dataport::guess
