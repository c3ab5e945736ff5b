#include "mendbin/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "mendbin/io/memory_file_for_tests.h"

namespace mendbin {
namespace {

struct Outcome {
  std::string errors;
  std::string output;
  int code = -1;
};

Outcome runOn(MemoryFile& file, const std::string& listing, Settings settings, int listingError = 0) {
  Outcome out;
  Patcher patcher(file, "f.bin", settings, true, [&out](const std::string& l) { out.errors += l; });
  BeginPass begin = [&] { return textSource(listing, 1 << 20, listingError); };
  ListingReader first(begin());
  first.readFirstLine();
  out.code = runListing(first, begin, "d.txt", patcher, settings,
                        [&out](const std::string& l) { out.errors += l; },
                        [&out](const std::string& l) { out.output += l; });
  return out;
}

// The end-to-end tests cover the messages of a run; these pin what only a
// file in memory shows: no write at all before an error of the listing.
TEST(RunListing, ReadErrorOfTheListingWritesNothing) {
  MemoryFile file("abcdef");
  Outcome r = runOn(file, "c\n0: 61 41\n1: 62 42\n2: 63 ", Settings{}, EIO);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "ERROR: error reading file: d.txt : Input/output error\n");
  EXPECT_EQ(file.writes, 0);
}

// A file that grew after its size was taken, to more blocks than the cache
// holds: the run is checked first and then applied, whole or not at all.
TEST(RunListing, FileGrownBeyondTheCacheIsCheckedFirst) {
  const BlockCache::Config cache = Patcher::cachedConfig(true);
  const std::int64_t blocks = cache.capacity + 1;
  std::string listing = "c\n";
  for (std::int64_t b = 0; b < blocks; ++b) {
    char line[32];
    std::snprintf(line, sizeof line, "%08llX: 2E 2A\n",
                  static_cast<unsigned long long>(b * cache.blockSize));
    listing += line;
  }
  const std::string dots(static_cast<std::size_t>(blocks * cache.blockSize), '.');
  const std::int64_t last = (blocks - 1) * cache.blockSize;

  std::string want = dots;
  for (std::int64_t b = 0; b < blocks; ++b) want[b * cache.blockSize] = '*';
  for (bool damaged : {true, false}) {  // damaged: the last entry finds a byte it does not expect
    MemoryFile file(dots);
    file.sizeShown = cache.blockSize;
    if (damaged) file.bytes[last] = '?';
    const Outcome r = runOn(file, listing, Settings{});
    EXPECT_EQ(r.code, damaged ? 1 : 0);
    EXPECT_EQ(r.errors, damaged ? unknownDataMessage("f.bin", last) : "");
    if (damaged) EXPECT_EQ(file.writes, 0);
    else EXPECT_TRUE(file.bytes == want);  // 32 MiB, not to be printed
  }
}

TEST(RunListing, CheckReadsButNeverWrites) {
  MemoryFile file("abcdef");
  Outcome r = runOn(file, "c\n0: 61 41\n1: 62 62\n0: 41 42\n", Settings{false, false, true});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "ok: 2 entries to apply, 1 already applied\n");
  EXPECT_EQ(file.writes, 0);
}

TEST(RunListing, VerifyFailureEndsTheRunWithExitOne) {
  MemoryFile file("abcdef");
  file.forget = {1};
  Outcome r = runOn(file, "c\n1: 62 42\n2: 63 43\n", Settings{});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.errors, "ERROR: verify fail, data not written : pos 1 (0x1) : file f.bin\n");
  EXPECT_EQ(file.bytes, "abCdef");  // the run went on
}

}  // namespace
}  // namespace mendbin
