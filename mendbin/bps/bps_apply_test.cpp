#include "mendbin/bps/bps_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "mendbin/bps/bps_number.h"
#include "mendbin/bps/bps_reader_for_tests.h"
#include "mendbin/io/memory_file_for_tests.h"

namespace mendbin {
namespace {

std::string n(std::uint64_t v) {
  std::uint8_t b[kMaxBpsNumberSize];
  return std::string(reinterpret_cast<char*>(b), encodeBpsNumber(v, b));
}

// A patch of `body` (what follows "BPS1" up to the checksums) with the given
// source and target checksums and its own, true one.
std::string handPatch(const std::string& body, const std::string& source,
                      const std::string& target) {
  std::string p = "BPS1" + body + le32(bitwiseCrc32(source)) + le32(bitwiseCrc32(target));
  return p + le32(bitwiseCrc32(p));
}

// The failure message (empty when applied) and the target as written.
std::pair<std::string, std::string> applyTo(const std::string& patch, const std::string& source) {
  MemoryFile file;
  const BpsResult r = applyBpsPatch(bytesOf(patch), bytesOf(source), true, [&file](std::uint64_t) { return &file; });
  return {bpsFailureMessage(r, "p.bps", "f.bin"), file.bytes};
}

const std::string kHead = randomBytes(5 << 20, 3);  // more than the window of 4 MiB
const std::string kHeadRead = n((kHead.size() - 1) << 2 | 1) + kHead;

// Copies that read what the window no longer holds, and copies that repeat
// their own output, with a period longer than the window and of one byte.
TEST(BpsApply, CopiesAcrossTheWindow) {
  const std::uint64_t m = 1 << 20;
  const struct {
    std::string actions, target;
  } kCopies[] = {
      {kHeadRead + n((2 * m - 1) << 2 | 3) + n(7 << 1), kHead + kHead.substr(7, 2 * m)},
      {kHeadRead + n((6 * m - 1) << 2 | 3) + n(0), kHead + kHead + kHead.substr(0, m)},
      {kHeadRead + n(1) + "a" + n((9 * m - 1) << 2 | 3) + n(kHead.size() << 1),
       kHead + std::string(9 * m + 1, 'a')},
  };
  for (const auto& c : kCopies) {
    const std::string patch = handPatch(n(0) + n(c.target.size()) + n(0) + c.actions, "", c.target);
    const auto [message, file] = applyTo(patch, "");
    EXPECT_EQ(message, "");
    EXPECT_TRUE(file == c.target);
  }
}

struct Refusal {
  const char* name;
  std::string patch, source, message;
};

// Hand-made patches: "BPS1" at 0, the three sizes at 4, 5 and 6, the first
// action at 7.
const Refusal kRefusals[] = {
    {"shorter than a patch can be", "BPS1" + n(0) + n(0), "",
     "ERROR: damaged BPS patch : p.bps : offset 6\n"},
    {"TargetCopy of a byte not yet written",
     handPatch(n(0) + n(2) + n(0) + n(1) + "a" + n(3) + n(2), "", "aa"), "",
     "ERROR: damaged BPS patch : p.bps : offset 9\n"},
    {"SourceCopy before the source", handPatch(n(4) + n(1) + n(0) + n(2) + n(3), "abcd", "a"),
     "abcd", "ERROR: damaged BPS patch : p.bps : offset 7\n"},
    {"SourceCopy past the source", handPatch(n(4) + n(2) + n(0) + n(6) + n(6), "abcd", "cd"),
     "abcd", "ERROR: damaged BPS patch : p.bps : offset 7\n"},
    {"TargetRead past the patch", handPatch(n(0) + n(50) + n(0) + n(49 << 2 | 1) + "abc", "", ""),
     "", "ERROR: damaged BPS patch : p.bps : offset 7\n"},
    {"action past the target size",
     handPatch(n(0) + n(1) + n(0) + n(1) + "a" + n(1) + "b", "", "ab"), "",
     "ERROR: damaged BPS patch : p.bps : offset 9\n"},
    {"number running into the checksums",
     handPatch(n(0) + n(1) + n(0) + std::string(1, '\0'), "", ""), "",
     "ERROR: damaged BPS patch : p.bps : offset 7\n"},
    {"metadata past the patch", handPatch(n(0) + n(0) + n(20) + "x", "", ""), "",
     "ERROR: damaged BPS patch : p.bps : offset 6\n"},
    {"size past 64 bits", handPatch(std::string(10, '\0') + n(0), "", ""), "",
     "ERROR: damaged BPS patch : p.bps : offset 4\n"},
    {"target shorter than its size", handPatch(n(0) + n(2) + n(0) + n(1) + "a", "", "a"), "",
     "ERROR: patch result differs : f.bin : target size differs\n"},
};

TEST(BpsApply, RefusesDamagedPatchesAtTheBadFieldOrAction) {
  for (const Refusal& r : kRefusals)
    EXPECT_EQ(applyTo(r.patch, r.source).first, r.message) << r.name;
}

TEST(BpsApply, ReportsAFailedWrite) {
  MemoryFile file;
  file.writeError = ENOSPC;
  const std::string patch = handPatch(n(0) + n(kHead.size()) + n(0) + kHeadRead, "", kHead);
  const BpsResult r = applyBpsPatch(bytesOf(patch), {}, true, [&file](std::uint64_t) { return &file; });
  EXPECT_EQ(r.verdict, BpsVerdict::writeFailed);
  EXPECT_EQ(r.error, ENOSPC);
}

}  // namespace
}  // namespace mendbin
