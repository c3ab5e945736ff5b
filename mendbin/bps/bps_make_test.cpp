/*
 * Checks makeBpsPatch by reading each patch back with the test reader, which rebuilds the target
 * from the source and counts the actions of each kind. For each pair of files the test sets an
 * upper bound on the patch size and a lower bound on each action count. A second test checks that
 * the maker stops passing bytes after the sink's first refusal.
 */
#include "mendbin/bps/bps_make.h"

#include <gtest/gtest.h>

#include <string>

#include "mendbin/bps/bps_reader_for_tests.h"

namespace mendbin {
namespace {

std::string makePatch(const std::string& from, const std::string& to) {
  std::string patch;
  // The sink keeps every piece and accepts it, so makePatch returns the whole patch and the maker
  // has no reason to report failure.
  EXPECT_TRUE(makeBpsPatch(bytesOf(from), bytesOf(to), [&](std::span<const std::uint8_t> b) {
    patch.append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }));
  return patch;
}

const std::string kOld = randomBytes(100000, 1);
const std::string kNew = randomBytes(5000, 2);

struct Pair {
  const char* name;
  std::string from, to;
  // Example "one byte changed": 11 head bytes, a 500-byte SourceRead whose number 1996 takes two
  // bytes, a one-byte TargetRead taking two, a 99,499-byte SourceRead whose number 397,992 takes
  // three, and 12 checksum bytes.
  std::size_t maxSize;              // the least the format allows, or close to it
  std::array<int, 4> leastActions;  // SourceRead, TargetRead, SourceCopy, TargetCopy
};

// "BPS1", sizes and metadata size: 4 + 3 + 3 + 1 bytes for files of 100,000
// bytes; then the actions; then 12 bytes of checksums.
const Pair kPairs[] = {
    {"equal", kOld, kOld, 11 + 3 + 12, {1, 0, 0, 0}},
    {"one byte changed",
     kOld,
     kOld.substr(0, 500) + '\x5A' + kOld.substr(501),
     11 + 2 + 2 + 3 + 12,
     {2, 1, 0, 0}},
    {"everything new", kOld, randomBytes(100000, 3), 11 + 3 + 100000 + 12, {0, 1, 0, 0}},
    {"grown", kOld, kOld.substr(0, 700) + kNew + kOld.substr(700), 11 + 5000 + 24, {1, 1, 1, 0}},
    {"shrunk", kOld, kOld.substr(0, 700) + kOld.substr(1000), 11 + 20, {1, 0, 1, 0}},
    {"moved blocks", kOld, kOld.substr(60000) + kOld.substr(0, 60000), 11 + 12 + 12, {0, 0, 2, 0}},
    {"repeats", kOld, kOld + kNew + kNew + kNew, 12 + 5000 + 30, {1, 1, 0, 1}},
    {"run of one byte", kOld, kOld + std::string(30000, 'x'), 11 + 30, {1, 1, 0, 1}},
    {"empty old", "", kNew + kNew, 9 + 5000 + 20, {0, 1, 0, 1}},
    {"empty new", kOld, "", 9 + 12, {0, 0, 0, 0}},
    {"both empty", "", "", 7 + 12, {0, 0, 0, 0}},
    {"small changes every 8 bytes",
     kOld,
     [] {
       std::string s = kOld;
       // Each flipped byte leaves seven equal bytes, so eight target bytes can cost a one-byte
       // TargetRead (two patch bytes) and a seven-byte SourceRead (one byte), within the four
       // allowed.
       for (std::size_t k = 0; k < s.size(); k += 8) s[k] = static_cast<char>(~s[k]);
       return s;
     }(),
     11 + 12 + 100000 / 8 * 4,
     {1000, 1000, 0, 0}},
};

TEST(BpsMake, PatchesAreSmallAndMakeTheTarget) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.name);
    const std::string patch = makePatch(p.from, p.to);
    const BpsReading r = readBpsForTest(patch, p.from);
    EXPECT_TRUE(r.target == p.to);
    EXPECT_LE(patch.size(), p.maxSize);
    for (int kind = 0; kind < 4; ++kind)
      EXPECT_GE(r.actions[kind], p.leastActions[kind]) << "kind " << kind;
  }
}

TEST(BpsMake, StopsWhenTheOutputRefuses) {
  int calls = 0;
  // Three mebibytes of new bytes make a patch longer than one piece, so without the stop the sink
  // would be called more than once.
  EXPECT_FALSE(makeBpsPatch(bytesOf(""), bytesOf(randomBytes(3 << 20, 4)), [&](auto) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace mendbin
