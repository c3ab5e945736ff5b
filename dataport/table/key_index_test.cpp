#include "dataport/table/key_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace dataport::table {
namespace {

struct Keys {
  std::vector<std::string> text;
  std::vector<std::span<const std::uint8_t>> spans() const {
    std::vector<std::span<const std::uint8_t>> s;
    for (const auto& k : text)
      s.emplace_back(reinterpret_cast<const std::uint8_t*>(k.data()), k.size());
    return s;
  }
};

struct Hit {
  std::int32_t entry;
  std::int32_t len;
  bool open;
};

Hit look(const KeyIndex& idx, const std::string& in) {
  Hit h{};
  h.entry = idx.longest(reinterpret_cast<const std::uint8_t*>(in.data()),
                        static_cast<std::int64_t>(in.size()), h.len, h.open);
  return h;
}

// The longest key's length, and each look-up: the entry found (-1: none),
// its key's length (0: none), and whether the input ended while a longer
// key was still possible.
TEST(KeyIndex, LongestKeyWinsLowestNumberAmongEqualKeysAndEmptyKeysNever) {
  const struct {
    Keys keys;
    std::int32_t longest;
    std::vector<std::pair<std::string, Hit>> lookups;
  } cases[] = {
      {{{"A", "AB", "ABC", "B"}}, 3,
       {{"ABCD", {2, 3, false}}, {"ABX", {1, 2, false}}, {"AX", {0, 1, false}}, {"X", {-1, 0, false}}}},
      {{{"xy", "q", "xy", "q"}}, 2, {{"xy", {0, 2, false}}, {"q", {1, 1, false}}}},
      {{{"", "b"}}, 1, {{"a", {-1, 0, false}}, {"b", {1, 1, false}}}},
      {{{"A", "ABC"}}, 3,
       {{"AB", {0, 1, true}}, {"A", {0, 1, true}}, {"ABC", {1, 3, false}}, {"AX", {0, 1, false}}}},
  };
  for (const auto& c : cases) {
    KeyIndex idx;
    idx.build(c.keys.spans());
    EXPECT_EQ(idx.maxKeyLength(), c.longest);
    for (const auto& [in, want] : c.lookups) {
      const Hit h = look(idx, in);
      EXPECT_EQ(h.entry, want.entry) << in;
      EXPECT_EQ(h.len, want.len) << in;
      EXPECT_EQ(h.open, want.open) << in;
    }
  }
}

// Dense and sparse nodes (and both sparse searches) must agree with a plain
// scan of the keys: nodes with 1..255 children over random two- and
// three-byte keys.
TEST(KeyIndex, AgreesWithPlainScanOverDenseAndSparseNodes) {
  std::mt19937 rng(7);
  Keys k;
  for (int lead = 0; lead < 40; ++lead) {
    const int kids = 1 + lead * 6;  // 1 .. 235 children
    for (int c = 0; c < kids; ++c) {
      std::string key{static_cast<char>(lead + 0x80), static_cast<char>(rng() % 256)};
      if (rng() % 3 == 0) key.push_back(static_cast<char>(rng() % 256));
      k.text.push_back(key);
    }
  }
  KeyIndex idx;
  idx.build(k.spans());
  for (int trial = 0; trial < 20000; ++trial) {
    std::string in{static_cast<char>(0x80 + rng() % 42), static_cast<char>(rng() % 256),
                   static_cast<char>(rng() % 256)};
    std::int32_t want = -1;
    std::size_t wantLen = 0;
    for (std::size_t i = 0; i < k.text.size(); ++i) {
      const std::string& key = k.text[i];
      if (key.size() > wantLen && in.compare(0, key.size(), key) == 0) {
        want = static_cast<std::int32_t>(i);
        wantLen = key.size();
      }
    }
    const Hit h = look(idx, in);
    ASSERT_EQ(h.entry, want) << trial;
    if (want >= 0) {
      ASSERT_EQ(static_cast<std::size_t>(h.len), wantLen);
    }
  }
}

// A table of long keys must not get a 256-way array per node.
TEST(KeyIndex, MemoryStaysLinearForLongKeys) {
  std::mt19937 rng(3);
  Keys k;
  std::size_t keyBytes = 0;
  for (int i = 0; i < 300; ++i) {
    std::string key(1000, '\0');
    for (char& c : key) c = static_cast<char>(rng() % 256);
    keyBytes += key.size();
    k.text.push_back(key);
  }
  KeyIndex idx;
  idx.build(k.spans());
  EXPECT_LT(idx.memoryBytes(), keyBytes * 40);
  EXPECT_EQ(look(idx, k.text[123] + "tail").entry, 123);
  EXPECT_EQ(look(idx, k.text[123] + "tail").len, 1000);
}

}  // namespace
}  // namespace dataport::table
