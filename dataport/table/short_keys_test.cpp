/*
 * Checks ShortKeys::convert on a small fixed table. run builds a KeyIndex whose tags are positions
 * in kTable, then builds ShortKeys over it with a lookup that maps a tag back to its value. It
 * then converts one input with a given output limit. Each case compares the output bytes, the
 * input offset where conversion stopped, and the count of unmatched bytes.
 */
#include "dataport/table/short_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dataport::table {
namespace {

// Keys and values of one table: "K" is a key and a lead byte, "Lx" has a
// longer key below it, "V" has a value too long for a cell.
const std::vector<std::pair<std::string, std::string>> kTable = {
    {"Ka", "1"}, {"Kb", "22"}, {"K", "k"},  {"Q", "qqq"},
    {"Lx", "?"}, {"Lxy", "!"}, {"V", "vvvv"}, {"E", ""},
};

struct Result {
  std::string out;
  std::int64_t stop;
  std::int64_t unmatched;
};

// The limit handed to convert is room bytes past the buffer start, while the buffer itself is
// three bytes longer.
Result run(const std::string& in, std::int64_t room) {
  std::vector<std::span<const std::uint8_t>> keys;
  std::vector<std::int32_t> tags;
  for (const auto& [key, value] : kTable) {
    keys.emplace_back(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    // Each tag is the entry's index in kTable, so the value lookup below reads kTable[tag].
    tags.push_back(static_cast<std::int32_t>(tags.size()));
  }
  KeyIndex index;
  index.build(keys, tags);
  ShortKeys shorts;
  shorts.build(index.view(), [](std::int32_t tag) {
    const std::string& v = kTable[static_cast<std::size_t>(tag)].second;
    return std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
  });
  const auto* p = reinterpret_cast<const std::uint8_t*>(in.data());
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(room) + 3);
  std::uint8_t* out = buf.data();
  Result r{};
  const std::uint8_t* stop =
      shorts.convert<true>(p, p + in.size(), out, buf.data() + room, r.unmatched);
  r.out.assign(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(out - buf.data()));
  // Offset of the first input byte that convert left for the byte-by-byte walk.
  r.stop = stop - p;
  return r;
}

std::string times(int n, const std::string& s) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// In these cases a block spans 64 input bytes: 80 bytes of "Ka" give 32 values and stop at 64,
// since the second block lacks the byte after it.
TEST(ShortKeys, ConvertsWholeBlocksAndStopsWhereTheWalkByteByByteMustGoOn) {
  const std::int64_t kRoom = 1000;
  struct Case {
    const char* what;
    std::string in;
    std::string out;
    std::int64_t stop;
    std::int64_t unmatched;
  };
  const Case cases[] = {
      {"two-byte keys; a block needs the byte after it", times(40, "Ka"), times(32, "1"), 64, 0},
      {"a key cut at the block end is taken whole", "\x01" + times(40, "Kb"),
       "\x01" + times(32, "22"), 65, 1},
      {"lead byte whose next byte ends no two-byte key", times(10, "Ka") + "Kz" + times(60, "a"),
       times(10, "1"), 20, 0},
      {"a longer key below wins over a two-byte one", times(5, "Q") + "Lxy" + times(70, "a"),
       times(5, "qqq"), 5, 0},
      {"value too long for a cell; plain text passes uncounted", "aE" + times(5, "Q") + "V" + times(70, "a"),
       "a" + times(5, "qqq"), 7, 0},
      {"no block without the byte after it", times(63, "a") + "K", "", 0, 0},
      {"unmatched bytes pass unchanged, those not plain text counted; the byte after the block waits",
       times(30, "\t\x7F") + "\r\n\x80" + "QK", times(30, "\t\x7F") + "\r\n\x80" + "qqq", 64, 31},
  };
  for (const Case& c : cases) {
    const Result r = run(c.in, kRoom);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.stop, c.stop) << c.what;
    EXPECT_EQ(r.unmatched, c.unmatched) << c.what;
  }
}

// 65 bytes of "Q" convert one 64-byte block only when the limit leaves at least kGrowth bytes
// beyond the remaining input; one byte less converts nothing.
TEST(ShortKeys, NeedsRoomForTheGrowthOfABlock) {
  const std::string in = times(65, "Q");
  EXPECT_EQ(run(in, 65 + ShortKeys::kGrowth - 1).stop, 0);
  EXPECT_EQ(run(in, 65 + ShortKeys::kGrowth).out, times(64, "qqq"));
}

}  // namespace
}  // namespace dataport::table
