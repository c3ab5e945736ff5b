/*
 * Tests InputFiles: an output reached through the same name, another path, a hard link or a
 * symbolic link to an input is refused, while other outputs pass. Inputs added by identity alone
 * are found by device and file number together.
 */
#include "dataport/copy/output_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

TEST(InputFiles, AnOutputLeadingToAnInputByAnyNameIsRefused) {
  WorkDir dir;
  writeFile("in.bin", "data");
  writeFile("other.bin", "x");
  fs::create_hard_link("in.bin", "hard.bin");
  fs::create_symlink("in.bin", "soft.bin");
  InputFiles inputs;
  inputs.add("in.bin");
  // Added before it exists, so it gets a name but no identity, and writing to it is allowed.
  inputs.add("missing.bin");  // nothing to protect yet
  for (const char* out : {"in.bin", "./in.bin", "hard.bin", "soft.bin"}) {
    EXPECT_EQ(failureOf([&] { inputs.refuse(out); }),
              std::string(out) + ":output file is also an input file\n");
  }
  for (const char* out : {"other.bin", "missing.bin", "new.bin"}) {
    EXPECT_EQ(failureOf([&] { inputs.refuse(out); }), "") << out;
  }
  EXPECT_TRUE(inputs.isInputEntry("./in.bin"));
  // A hard link is the same file but another directory entry, so only the "./in.bin" spelling
  // counts as the entry.
  EXPECT_FALSE(inputs.isInputEntry("hard.bin"));
}

// Inputs found by identity (numbered files) are guarded by device and file
// number together: the first device keeps numbers only, others whole ids.
TEST(InputFiles, InputsFoundByIdentityAreGuardedToo) {
  WorkDir dir;
  writeFile("p.000", "a");
  const io::FileId id = io::fileStatus("p.000").id;
  // Made-up ids that differ from the real one in only the device or only the file number.
  const io::FileId otherDev{id.dev + 1, id.ino};
  const io::FileId otherIno{id.dev, id.ino + 1};
  const struct {
    std::vector<io::FileId> added;
    bool found;
  } cases[] = {{{id}, true}, {{otherIno, id}, true}, {{otherDev}, false},
               {{otherIno}, false}, {{otherDev, id}, true}};
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    InputFiles inputs;
    for (const io::FileId& a : cases[row].added) inputs.add(a);
    EXPECT_EQ(inputs.leadsToInput("p.000"), cases[row].found) << "row " << row;
    // Inputs added by identity have no names, so no entry matches.
    EXPECT_FALSE(inputs.isInputEntry("p.000"));
  }
}

}  // namespace
}  // namespace dataport
