#include "mendbin/listing/patcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mendbin/io/memory_file_for_tests.h"

namespace mendbin {
namespace {

struct PatchRun {
  explicit PatchRun(std::string content, Settings settings = {}, bool holdsData = true)
      : file(std::move(content)),
        patcher(file, "f.bin", settings, holdsData, [this](const std::string& line) { errors += line; }) {}
  MemoryFile file;
  std::string errors;
  Patcher patcher;
};

Settings unverified() { return Settings{false, false}; }

/// An entry applied and what apply() returns; a `writeError` other than 0
/// fails every write from this entry on.
struct Step {
  std::uint32_t offset;
  std::uint8_t org, patch;
  bool ok;
  int writeError = 0;
};

/// Entries applied to a file with its faults, then finish() unless `finish`
/// is -1 (else what it returns).
struct Scenario {
  const char* name;
  std::string content;
  Settings settings;
  bool holdsData;
  int readError, writeError, seekError;
  std::set<std::int64_t> forget;  ///< {-1}: every write is forgotten (as /dev/zero)
  std::vector<Step> steps;
  int finish;
  std::string errors;
  const char* bytes;  ///< the file at the end; nullptr: not checked
  int writes = -1;    ///< the writes made; -1: not checked
};

const std::string kZeros(8, '\0');
const std::string kNoSpace = "ERROR: failed flush file : f.bin : No space left on device\n";
const std::string kUnknown = "ERROR: unknown data, not patching : pos ";
const std::string kVerify = "ERROR: verify fail, data not written : pos ";

// Each result, the errors in order and the bytes on the file; verifyFailed()
// turns true exactly when a verify failure is reported.
TEST(Patcher, RunsReportAndWriteAsTheFileLets) {
  const Scenario scenarios[] = {
      {"AlreadyPatchedIsNotWritten", "Hello, world.", {}, true, 0, 0, 0, {}, {{7, 'W', 'w', true}}, 1, "",
       "Hello, world.", 0},
      {"EqualBytesAreStillWritten", "abc", {}, true, 0, ENOSPC, 0, {}, {{1, 'b', 'b', true}}, 0, kNoSpace,
       nullptr},
      {"UnknownDataStopsWithEarlierEntriesOnTheFile", "abcdef", {}, true, 0, 0, 0, {},
       {{0, 'a', 'A', true}, {3, 'x', 'X', false}}, -1, kUnknown + "3 (0x3) : f.bin\n", "Abcdef"},
      {"ReadError", "abc", {}, true, EIO, 0, 0, {}, {{1, 'b', 'B', false}}, -1,
       "ERROR: can't read from file : f.bin : Input/output error\n", nullptr},
      {"OffsetBeyondTheEnd", "abc", {}, true, 0, 0, 0, {}, {{3, 0, 1, false}}, -1,
       "ERROR: can't read from file : f.bin : offset beyond end of file\n", nullptr},
      {"CachedLostWriteShowsAtWriteBackAndRunGoesOn", "abcdef", {}, true, 0, 0, 0, {2},
       {{2, 'c', 'C', true}, {4, 'e', 'E', true}}, 1, kVerify + "2 (0x2) : file f.bin\n", "abcdEf"},
      {"VerifyFailComesBeforeTheFatalError", "abcdef", {}, true, 0, 0, 0, {1},
       {{1, 'b', 'B', true}, {2, 'x', 'y', false}}, -1,
       kVerify + "1 (0x1) : file f.bin\n" + kUnknown + "2 (0x2) : f.bin\n", nullptr},
      // Each entry reads the device itself: the second finds the old byte.
      {"ForgetfulDeviceIsReadBackEntryByEntry", kZeros, {}, false, 0, 0, 0, {-1},
       {{0, 0, 1, true}, {0, 1, 2, false}}, -1,
       kVerify + "0 (0x0) : file f.bin\n" + kUnknown + "0 (0x0) : f.bin\n", nullptr},
      {"DeviceFailsFlushAtTheEntry", kZeros, {}, false, 0, ENOSPC, 0, {}, {{0, 0, 1, false}}, -1, kNoSpace,
       nullptr},
      {"UnverifiedDeviceFailsAtTheNextPositioning", kZeros, unverified(), false, 0, ENOSPC, 0, {},
       {{0, 0, 1, true}, {1, 0, 1, false}}, -1, kNoSpace, nullptr},
      {"UnverifiedDeviceFailsAtTheEnd", kZeros, unverified(), false, 0, ENOSPC, 0, {}, {{0, 0, 1, true}}, 0,
       kNoSpace, nullptr},
      {"DeviceThatCannotBePositioned", "abc", unverified(), false, 0, 0, ESPIPE, {}, {{0, 0, 1, false}}, -1,
       "ERROR: can't seek in file : f.bin : Illegal seek\n", nullptr},
      {"EarlierEntriesFailedWriteComesFirst", "abcdef", {}, true, 0, 0, 0, {},
       {{0, 'a', 'A', true}, {0x90000000, 0, 1, false, ENOSPC}}, -1, kNoSpace, nullptr},
  };
  for (const Scenario& c : scenarios) {
    SCOPED_TRACE(c.name);
    PatchRun run(c.content, c.settings, c.holdsData);
    run.file.readError = c.readError;
    run.file.writeError = c.writeError;
    run.file.seekError = c.seekError;
    run.file.forgetAll = c.forget.count(-1) > 0;
    if (!run.file.forgetAll) run.file.forget = c.forget;
    const auto reported = [&] { return run.errors.find("verify fail") != std::string::npos; };
    for (const Step& step : c.steps) {
      if (step.writeError != 0) run.file.writeError = step.writeError;
      EXPECT_EQ(run.patcher.apply(PatchEntry{step.offset, step.org, step.patch}), step.ok) << step.offset;
      EXPECT_EQ(run.patcher.verifyFailed(), reported()) << step.offset;
    }
    if (c.finish >= 0) {
      EXPECT_EQ(run.patcher.finish(), c.finish == 1);
      EXPECT_EQ(run.patcher.verifyFailed(), reported());
    }
    EXPECT_EQ(run.errors, c.errors);
    if (c.bytes != nullptr) {
      EXPECT_EQ(run.file.bytes, c.bytes);
    }
    if (c.writes >= 0) {
      EXPECT_EQ(run.file.writes, c.writes);
    }
  }
}

// peek() reads as a verified entry would, and names each failure as the
// entry would report it.
TEST(Patcher, PeekReadsTheFileAndNamesFailures) {
  struct Case {
    std::uint32_t offset;
    bool holdsData;
    int seekError;
    bool ok;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {2, true, 0, true, ""},
           {2, false, 0, true, ""},
           {6, true, 0, false, "ERROR: can't read from file : f.bin : offset beyond end of file\n"},
           {600000, false, 0, false,
            "ERROR: can't read from file : f.bin : offset beyond end of file\n"},
           {0x80000000, true, 0, false, "ERROR: can't seek in file : f.bin : Invalid argument\n"},
           {2, false, ESPIPE, false, "ERROR: can't seek in file : f.bin : Illegal seek\n"},
       }) {
    PatchRun run("abcdef", Settings{}, c.holdsData);
    run.file.seekError = c.seekError;
    std::uint8_t value = 0;
    std::string error;
    EXPECT_EQ(run.patcher.peek(c.offset, value, error), c.ok) << c.offset;
    EXPECT_EQ(error, c.error) << c.offset;
    if (c.ok) {
      EXPECT_EQ(value, 'c');
    }
    EXPECT_EQ(run.file.writes, 0);
    EXPECT_EQ(run.errors, "");  // reported by the caller, not here
  }
}

}  // namespace
}  // namespace mendbin
