// Header fields hold what they are given or the run is refused before it
// writes: a value too large for its field, a size below the "-sa" shift, a
// unit for a field the layout does not have. Split and import unedited give
// the data file back for every byte order, unit, shift and base.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using rebuild::dfile;
using rebuild::with;

std::uint64_t largest(int width) {
  return width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

/// A field of `width` bytes holding v, little- or big-endian.
Bytes field(std::uint64_t v, int width, bool big = false) {
  Bytes b = e2e::le(v, width);
  return big ? Bytes(b.rbegin(), b.rend()) : b;
}

const Bytes kShifted = e2e::le(1, 4) + e2e::le(12, 4) + e2e::le(1, 4) + "HELLO";  // 4440 -sa 4

TEST(FieldFit, RefusalsLeaveEveryFileAsItWas) {
  const struct {
    const char* name;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {"join: size past a 1-byte field", {{"f8e.000", Bytes(300, 'X')}},
       {"-f", "-j", "4110", "f8e", "f8j.dat"},
       "Error: element 0: its size 300 does not fit the 1-byte size field\n"},
      {"join: position past a 1-byte field", {{"e.txt", dfile({Bytes(250, 'a'), "bb"})}},
       {"-j", "4110", "e.txt", "j.dat"},
       "Error: element 1: its position 258 does not fit the 1-byte position field\n"},
      {"join: position below -b", {{"e.txt", dfile({"abc"})}},
       {"-j", "4440", "e.txt", "j.dat", "-b", "100"},
       "Error: element 0: its position 12 does not fit the 4-byte position field\n"},
      {"join: count past a 1-byte field", {{"e.txt", dfile(std::vector<Bytes>(256, ""))}},
       {"-j", "1010", "e.txt", "j.dat"},
       "Error: the element count 256 does not fit the 1-byte count field\n"},
      {"import: size below -sa", {{"d.dat", kShifted}, {"e.txt", dfile({"AB"})}},
       {"4440", "e.txt", "-i", "d.dat", "n.dat", "-sa", "4"},
       "Error: element 0: its size 2 minus the -sa shift is negative\n"},
      {"join: size below -sa", {{"e.txt", dfile({"AB"})}},
       {"-j", "4440", "e.txt", "j.dat", "-sa", "4"},
       "Error: element 0: its size 2 minus the -sa shift is negative\n"},
      {"-pu without positions", {{"f5.000", "abc"}},
       {"-f", "-pu", "4", "4040", "f5", "-i", "f5.dat", "f5new.dat"},
       "-pu:the htype has no position field\n"},
      {"-su without sizes", {{"d.dat", kShifted}}, {"-su", "4", "4", "d.dat"},
       "-su:the htype has no size field\n"},
      {"-em past 64 bits", {{"e.txt", dfile({"abc"})}},
       {"-j", "4440", "e.txt", "j.dat", "-em", "9223372036854775807"}, "-em:error parse\n"},
      {"empty file name", {{"d.dat", kShifted}}, {"4440", "d.dat", ""},
       "Error: an empty word is no file name\n"},
      {"empty file name as a value", {{"e.txt", dfile({"abc"})}},
       {"4440", "e.txt", "-i", "", "n.dat"}, "Error: an empty word is no file name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    for (const auto& [name, bytes] : c.files) s.write(name, bytes);
    e2e::expectRefused(s, with({"-q"}, c.args), c.err);
  }
}

// Two elements "AB" and "CD" behind a header of `width`-byte fields (htype
// c W W 0, c = min(W, 4)), the second one's position or size field holding
// the largest value of its width, through -b or -sa. Unedited, the file
// comes back; one byte more moves or grows the second element just past the
// limit, which is refused, except that an 8-byte position is taken modulo
// 2^64 as the reader takes it, and so still reads back.
TEST(FieldFit, FieldsAtAndJustPastTheirLimitForEveryWidth) {
  struct Case {
    int width;
    bool sizes;  // the limit is in the size fields, else in the positions
  } cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {8, false},
               {1, true},  {2, true},  {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.sizes ? " sizes" : " positions"));
    Scratch s;
    const int w = c.width, cw = w < 4 ? w : 4;
    const std::string W = std::to_string(w);
    const std::string htype = std::to_string(cw) + W + W + "0";
    const auto start = static_cast<std::uint64_t>(cw + 4 * w);
    // Stored value = value - base: the base puts the second element's field
    // at the largest value.
    const std::uint64_t top = largest(w);
    const auto base = static_cast<std::int64_t>((c.sizes ? 2 : start + 2) - top);
    auto header = [&](std::uint64_t size0, std::uint64_t pos1, std::uint64_t size1) {
      auto pos = [&](std::uint64_t p) { return field(c.sizes ? p : p - base, w); };
      auto size = [&](std::uint64_t n) { return field(c.sizes ? n - base : n, w); };
      return field(2, cw) + pos(start) + size(size0) + pos(pos1) + size(size1);
    };
    const Bytes data = header(2, start + 2, 2) + "ABCD";
    s.write("d.dat", data);
    const std::vector<std::string> opt = {c.sizes ? "-sa" : "-b", std::to_string(base)};
    ASSERT_EQ(s.dataport(with({"-q", htype, "d.dat", "e.txt"}, opt)).status, 0);
    EXPECT_EQ(s.read("e.txt"), dfile({"AB", "CD"}));
    ASSERT_EQ(s.dataport(with({"-q", htype, "e.txt", "-i", "d.dat", "n.dat"}, opt)).status, 0);
    EXPECT_EQ(s.read("n.dat"), data);

    s.write("e.txt", dfile(c.sizes ? std::vector<Bytes>{"AB", "CDE"}
                                   : std::vector<Bytes>{"ABC", "CD"}));
    const auto past = with({"-q", htype, "e.txt", "-i", "d.dat", "past.dat"}, opt);
    if (w == 8) {
      EXPECT_EQ(s.dataport(past).status, 0);
      EXPECT_EQ(s.read("past.dat"), header(3, start + 3, 2) + "ABCCD");
      continue;
    }
    const std::string f = c.sizes ? "size" : "position";
    const std::uint64_t value = c.sizes ? 3 : start + 3;
    e2e::expectRefused(s, past, "Error: element 1: its " + f + " " + std::to_string(value) +
                                    " does not fit the " + W + "-byte " + f + " field\n");
  }
}

/// A data file of htype 4440 that the options describe exactly: each
/// element starts at pbase plus whole position units behind the one before
/// ('-' bytes between), and is padded with '.' so that its size less the
/// shift is whole size units.
Bytes describedFile(bool big, std::int64_t pu, std::int64_t su, std::int64_t sa,
                    std::int64_t pbase, const std::vector<Bytes>& elements) {
  const auto n = static_cast<std::int64_t>(elements.size());
  Bytes head = field(elements.size(), 4, big), body;
  std::int64_t at = 4 + 8 * n;
  for (const Bytes& e : elements) {
    const std::int64_t units = (at - pbase + pu - 1) / pu;
    body += Bytes(static_cast<std::size_t>(pbase + units * pu - at), '-');
    at = pbase + units * pu;
    const std::int64_t sizeUnits = (static_cast<std::int64_t>(e.size()) - sa + su - 1) / su;
    const std::int64_t length = sa + sizeUnits * su;
    body += e + Bytes(static_cast<std::size_t>(length) - e.size(), '.');
    head += field(static_cast<std::uint64_t>(units), 4, big) +
            field(static_cast<std::uint64_t>(sizeUnits), 4, big);
    at += length;
  }
  return head + body;
}

TEST(FieldFit, UneditedRoundTripForEveryByteOrderUnitShiftAndBase) {
  constexpr std::int64_t kShifts[] = {0, -3, 2}, kBases[] = {0, -8, 5};
  Scratch s;
  for (int k = 0; k < 72; ++k) {  // -be x -pu x -su x -sa x -b
    const std::int64_t pu = k / 2 % 2 ? 4 : 1, su = k / 4 % 2 ? 4 : 1;
    const std::int64_t sa = kShifts[k / 8 % 3], pbase = kBases[k / 24];
    std::vector<std::string> opt = {"-pu", std::to_string(pu), "-su", std::to_string(su),
                                    "-sa", std::to_string(sa), "-b", std::to_string(pbase)};
    if (k % 2) opt.push_back("-be");
    SCOPED_TRACE(::testing::PrintToString(opt));
    const Bytes data = describedFile(k % 2, pu, su, sa, pbase, {"ABCDEFGHI", "xyz", "QRST"});
    s.write("d.dat", data);
    rebuild::splitAndImport(s, with({"-q"}, opt), "d.dat", "e.txt", "n.dat");
    EXPECT_EQ(s.read("n.dat"), data);
  }
}

}  // namespace

namespace {

// Through a table the fields hold the converted bytes' length, not the
// text's: 50 bytes that read as 300 characters fit a 1-byte size field, and
// a header behind them lands (and its -hp field points) where the bytes put
// it. A value that does not fit is refused before the first byte.
TEST(FieldFit, ThroughATableFieldsHoldTheConvertedLength) {
  const Bytes heroes(50, '\x81');
  const Bytes hp = e2e::le(6, 4) + "\x81\x81" + e2e::le(1, 4) + e2e::le(4, 4) + e2e::le(2, 4);
  const struct {
    const char* name;
    Bytes data;
    std::vector<std::string> words;  // htype and options
  } cases[] = {
      {"size field", Bytes("\x01\x03\x32", 3) + heroes, {"1110", "-t", "t.tbl"}},
      {"hex table", Bytes("\x01\x03\x32", 3) + heroes, {"1110", "-tx", "t.tx"}},
      {"-hp behind", hp, {"4440", "-t", "t.tbl", "-hp", "0:4"}},
      {"-hp behind, hex table", hp, {"4440", "-tx", "t.tx", "-hp", "0:4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.write("t.tbl", "\x81=<HERO>\r\n");
    s.write("t.tx", "81=<HERO>\n");
    s.write("data.bin", c.data);
    const std::vector<std::string> opts(c.words.begin() + 1, c.words.end());
    auto run = [&](std::vector<std::string> words) {
      auto r = s.dataport(with(with({c.words[0]}, words), with(opts, {"-q"})));
      EXPECT_EQ(r.status, 0) << r.err;
    };
    run({"data.bin", "out.txt"});
    run({"out.txt", "-i", "data.bin", "new.bin"});
    EXPECT_EQ(s.read("new.bin"), c.data);
    if (c.words[0] == "1110") {
      run({"out.txt", "-j", "joined.bin"});
      EXPECT_EQ(s.read("joined.bin"), c.data);
    }
  }
  Scratch s;
  s.write("t.tbl", "\x81=<HERO>\r\n");
  s.write("data.bin", Bytes("\x01\x03\x01", 3) + "ABCDE");
  s.write("one.txt", dfile({"A"}));
  e2e::expectRefused(s, {"1110", "one.txt", "-i", "data.bin", "new.bin", "-t", "t.tbl", "-sa", "4"},
                     "Error: element 0: its size 1 minus the -sa shift is negative\n");
}

}  // namespace
