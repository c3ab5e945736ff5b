// End-to-end tests of BPS patches: made with -m, checked by the reader
// written from the format alone (mendbin/bps_reader_for_tests.h), applied by
// mendbin; and every refusal leaving the file as it was, with no temporary
// file beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mendbin/bps_reader_for_tests.h"
#include "tests/e2e_support.h"
#include "tests/mendbin_listings.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using mendbin::randomBytes;
using mendbin_e2e::expectQuietSuccess;

// Counts every entry in the scratch folder; each test expects old.bin, new.bin, the patch and
// f.bin, so a temporary file left behind shows up as a fifth entry.
std::size_t filesIn(const Scratch& s) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(s.dir()), {}));
}

// Built once and shared by both tests; kNew is the block inserted, repeated or used alone as a
// target in the pairs below.
const Bytes kOld = randomBytes(40000, 1);
const Bytes kNew = randomBytes(3000, 2);

TEST(MendbinBps, MadePatchesReadAndApplyToTheirTarget) {
  const struct {
    const char* name;
    Bytes from, to;
  } kPairs[] = {
      {"equal", kOld, kOld},
      {"grown", kOld, kOld.substr(0, 9000) + kNew + kOld.substr(9000)},
      {"shrunk", kOld, kOld.substr(0, 9000) + kOld.substr(9500)},
      {"moved blocks", kOld,
       kOld.substr(30000) + kOld.substr(10000, 20000) + kOld.substr(0, 10000)},
      {"repeats", kOld, kOld + kNew + kNew + Bytes(5000, 'z')},
      {"empty old", "", kNew + kNew},
      {"empty new", kOld, ""},
  };
  // One scratch folder serves every pair; each pass overwrites the same four files, so the count
  // at its end stays 4.
  Scratch s;
  for (const auto& p : kPairs) {
    SCOPED_TRACE(p.name);
    s.write("old.bin", p.from);
    s.write("new.bin", p.to);
    expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.BPS"}));
    // The test reader builds the target from the patch and p.from, so the made patch is checked
    // apart from mendbin's own apply step.
    EXPECT_TRUE(mendbin::readBpsForTest(s.read("p.BPS"), p.from).target == p.to);
    s.write("f.bin", p.from);
    // The -c report names the target size, e.g. 6000 bytes for "empty old" (kNew twice) and 0 for
    // "empty new".
    const e2e::RunResult check = s.mendbin({"p.BPS", "f.bin", "-c"});
    EXPECT_EQ(check.out,
              "ok: BPS patch, source matches, target " + std::to_string(p.to.size()) + " bytes\n");
    expectQuietSuccess(s.mendbin({"p.BPS", "f.bin"}));
    EXPECT_TRUE(s.read("f.bin") == p.to);
    EXPECT_EQ(filesIn(s), 4u);
  }
}

// A patch that writes every byte anew: -n applies it to any file.
TEST(MendbinBps, WithoutTheSourceCheckOnlyTheResultCounts) {
  Scratch s;
  s.write("old.bin", "old bytes");
  s.write("new.bin", kNew);
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.bps"}));
  s.write("f.bin", "other bytes, longer");
  // With -n the source is not checked, so f.bin may differ in both length and content from old.bin
  // and the report says so.
  const e2e::RunResult check = s.mendbin({"p.bps", "f.bin", "-n", "-c"});
  EXPECT_EQ(check.out, "ok: BPS patch, source not checked, target 3000 bytes\n");
  expectQuietSuccess(s.mendbin({"p.bps", "f.bin", "-n"}));
  EXPECT_TRUE(s.read("f.bin") == kNew);
}

// The CRC-32 as 4 little-endian bytes, the form in which the BPS footer stores its source, target
// and patch checksums.
Bytes crcBytes(const Bytes& b) { return e2e::le(mendbin::bitwiseCrc32(b), 4); }

TEST(MendbinBps, RefusalsLeaveTheFileAsItWas) {
  Scratch s;
  s.write("old.bin", kOld);
  s.write("new.bin", kOld.substr(0, 100) + kNew + kOld.substr(100));
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.bps"}));
  const Bytes patch = s.read("p.bps");
  Bytes changed = kOld;
  // A single bit flipped at 20000 keeps kOld's size, so the refusal comes from the source checksum
  // and not the size.
  changed[20000] ^= 1;
  Bytes flipped = patch;
  // Byte 30 lies inside the patch, so only the patch checksum catches it; the case uses -n so the
  // source check does not come first.
  flipped[30] ^= 1;
  // Sizes 0 and 2, no metadata, a TargetRead of "a", a TargetCopy at offset 7
  // of a byte not yet written.
  Bytes damaged =
      "BPS1\x80\x82\x80\x81"
      "a"
      "\x83\x82" +
      crcBytes("") + crcBytes("aa");
  // The patch checksum covers every byte before it, so it is appended last; the patch then passes
  // that check and fails only at its TargetCopy, whose action byte sits at offset 9 (4 magic, 3
  // size bytes, 1 action, 1 literal).
  damaged += crcBytes(damaged);
  const struct {
    const char* name;
    Bytes patch, file;
    std::vector<std::string> options;
    std::string err;
  } kRefusals[] = {
      {"file changed",
       patch,
       changed,
       {},
       "ERROR: patch is for another file : f.bin : source checksum differs\n"},
      {"checked file changed",
       patch,
       changed,
       {"-c"},
       "ERROR: patch is for another file : f.bin : source checksum differs\n"},
      {"file longer",
       patch,
       kOld + "x",
       {},
       "ERROR: patch is for another file : f.bin : source size differs\n"},
      {"file changed, not checked",
       patch,
       changed,
       {"-n"},
       "ERROR: patch result differs : f.bin : target checksum differs\n"},
      {"patch changed",
       flipped,
       kOld,
       {"-n"},
       "ERROR: damaged BPS patch : p.bps : patch checksum differs\n"},
      {"action reads ahead", damaged, "", {}, "ERROR: damaged BPS patch : p.bps : offset 9\n"},
      {"reverted", patch, kOld, {"-r"}, "ERROR: -r needs a listing : p.bps\n"},
      {"reverted check", patch, kOld, {"-c", "-r"}, "ERROR: -r needs a listing : p.bps\n"},
  };
  // Each refusal writes its own patch and f.bin afresh, so no case depends on what an earlier case
  // left behind.
  for (const auto& r : kRefusals) {
    SCOPED_TRACE(r.name);
    s.write("p.bps", r.patch);
    s.write("f.bin", r.file);
    std::vector<std::string> args{"p.bps", "f.bin"};
    args.insert(args.end(), r.options.begin(), r.options.end());
    const e2e::RunResult run = s.mendbin(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, r.err);
    // f.bin must keep the exact bytes written for this case, and the folder must still hold
    // exactly four files.
    EXPECT_TRUE(s.read("f.bin") == r.file);
    EXPECT_EQ(filesIn(s), 4u);
  }
}

}  // namespace
