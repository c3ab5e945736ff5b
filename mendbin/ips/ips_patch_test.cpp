#include "mendbin/ips/ips_patch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mendbin/io/memory_file_for_tests.h"

namespace mendbin {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Where a record must not start: a change at the offset that reads as
// "EOF", alone, as a run and at the end of a record of the largest size.
TEST(IpsPlan, NoRecordStartsAtTheEofOffset) {
  struct Case {
    const char* name;
    std::uint32_t from, to;  // NEW differs from OLD in [from, to)
    std::uint8_t fill;       // 0: a new byte each, else one byte repeated
    std::vector<IpsPiece> want;
  };
  const std::uint32_t e = kIpsEofOffset;
  const Case cases[] = {
      {"one byte", e, e + 1, 0, {{e - 1, 2, false}}},
      {"a run", e, e + 40, 'r', {{e - 1, 2, false}, {e + 1, 39, true}}},
      {"a short run", e, e + 8, 'r', {{e - 1, 9, false}}},
      {"a full record ends before it", e - 0xFFFF, e + 3, 0,
       {{e - 0xFFFF, 0xFFFF, false}, {e - 1, 4, false}}},
  };
  std::vector<std::uint8_t> old(e + 64, 0);
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> now = old;
    for (std::uint32_t i = c.from; i < c.to; ++i) {
      now[i] = c.fill != 0 ? c.fill : static_cast<std::uint8_t>(~old[i]);
    }
    EXPECT_EQ(planIps(old, now), c.want) << c.name;
  }
}

// A run record costs 8 bytes: worth it alone from 4 bytes on, at the edge of
// a stretch from 9, inside one (where it splits the rest) from 14.
TEST(IpsPlan, RunsWhereTheyAreShorter) {
  struct Case {
    std::string oldBytes, newBytes;
    std::vector<IpsPiece> want;
  };
  const std::string x20(20, 'x');
  const Case cases[] = {
      {x20, "xx" + std::string(3, 'a') + std::string(15, 'x'), {{2, 3, false}}},
      {x20, "xx" + std::string(4, 'a') + std::string(14, 'x'), {{2, 4, true}}},
      {x20, "xxb" + std::string(8, 'a') + std::string(9, 'x'), {{2, 9, false}}},
      {x20, "xxb" + std::string(9, 'a') + std::string(8, 'x'), {{2, 1, false}, {3, 9, true}}},
      {x20, "xb" + std::string(13, 'a') + "cxxxx", {{1, 15, false}}},
      {x20, std::string("b").append(14, 'a').append("cxxxx"), {{0, 1, false}, {1, 14, true}, {15, 1, false}}},
      {"abc", "abc" + std::string(70000, '\0'),
       {{3, 0xFFFF, true}, {3 + 0xFFFF, 70000 - 0xFFFF, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planIps(bytes(c.oldBytes), bytes(c.newBytes)), c.want) << c.newBytes.size();
  }
}

TEST(IpsScan, RecordsAndTheLengthAfterEofReadInSmallPieces) {
  const std::string patch("PATCH\x45\x4F\x45\0\x02" "ab\0\0\x01\0\0\0\x03zEOF\x01\x02\x03", 26);
  std::vector<std::string> seen;
  const IpsScan scan = scanIps(textSource(patch, 2), [&seen](const IpsRecord& r) {
    seen.push_back(std::to_string(r.offset) + ":" +
                   (r.run ? std::string(r.length, static_cast<char>(r.value))
                          : std::string(reinterpret_cast<const char*>(r.bytes), r.length)));
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"4542277:ab", "1:zzz"}));
  EXPECT_EQ(scan.records, 2);
  EXPECT_EQ(scan.cutTo, 0x010203);
  EXPECT_EQ(scan.damagedAt, -1);
}

}  // namespace
}  // namespace mendbin
