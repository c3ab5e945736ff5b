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

// Writes that fail half way: what was written is taken back, forwards and
// reverted, also where entries change one byte in turn; with -n it stays.
TEST(RunListing, FailedWriteTakesBackWhatWasWritten) {
  const std::string before(0x3000, '.');
  std::string patched = before;
  patched[0x10] = 'C', patched[0x1010] = 'A', patched[0x2010] = 'B';
  const std::string listing = "c\n10: 2E 41\n1010: 2E 41\n10: 41 43\n2010: 2E 42\n";
  const std::string failed = "ERROR: failed flush file : f.bin : No space left on device\n";
  const std::string plain = "c\n10: 2E 43\n1010: 2E 41\n2010: 2E 42\n";
  const struct {
    const char* name;
    std::string listing;
    std::string file;
    Settings settings;
    int writesAllowed;  // -1: the writes in the third block fail
    std::string errors;
    std::string after;
  } kRuns[] = {
      {"forward", listing, before, Settings{}, -1, failed + "ERROR: nothing applied : f.bin\n", before},
      {"reverted", plain, patched, Settings{true, true}, -1, failed + "ERROR: nothing applied : f.bin\n",
       patched},
      {"no write at all", listing, before, Settings{}, 0, failed + "ERROR: nothing applied : f.bin\n",
       before},
      {"the undo fails too", listing, before, Settings{}, 1,
       failed + "ERROR: f.bin is half patched, 1 of 3 entries written : f.bin\n",
       patched.substr(0, 0x1000) + before.substr(0x1000)},
      {"-n", listing, before, Settings{false}, -1, failed, patched.substr(0, 0x2000) + before.substr(0x2000)},
  };
  for (const auto& run : kRuns) {
    MemoryFile file(run.file);
    file.writeError = ENOSPC;
    file.failWritesFrom = 0x2000;
    file.writesAllowed = run.writesAllowed;
    const Outcome r = runOn(file, run.listing, run.settings);
    EXPECT_EQ(r.code, 1) << run.name;
    EXPECT_EQ(r.errors, run.errors) << run.name;
    EXPECT_TRUE(file.bytes == run.after) << run.name;
  }
}

}  // namespace
}  // namespace mendbin
