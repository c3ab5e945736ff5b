// End-to-end tests of mendbin's stricter listings (one entry to a line,
// UTF-16 text) and of the listings and IPS patches it makes with -m. IPS
// patches are checked by a reader written here from the format alone.

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/mendbin_listings.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using mendbin_e2e::expectQuietSuccess;
using mendbin_e2e::listing;

// Names of the files in the scratch folder, to see that no temporary file
// was left behind.
std::vector<std::string> folder(const Scratch& s) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(s.dir())) {
    names.push_back(e2e::utf8Text(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MendbinLines, LineThatIsNotOneWholeEntryIsNamedAndNothingWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string err;
  };
  const Case cases[] = {
      {"entry cut short before a good one", {"00000000: 61 41", "00000001: 62", "00000002: 63 43"},
       "ERROR: can't parse listing line 3 : 00000001: 62\n"},
      {"colon alone", {"00000000:", "00000001: 62 42"},
       "ERROR: can't parse listing line 2 : 00000000:\n"},
      {"two entries on a line", {"0: 61 41 1: 62 42"},
       "ERROR: can't parse listing line 2 : 0: 61 41 1: 62 42\n"},
      {"a fourth number", {"0: 61 41", "1: 62 42 43"},
       "ERROR: can't parse listing line 3 : 1: 62 42 43\n"},
  };
  Scratch s;
  for (const Case& c : cases) {
    for (const char* mode : {"", "-n", "-c"}) {
      s.write("f.bin", "abc");
      s.write("d.txt", listing(c.lines));
      std::vector<std::string> args{"d.txt", "f.bin"};
      if (*mode != '\0') args.push_back(mode);
      e2e::RunResult r = s.mendbin(args);
      EXPECT_EQ(r.status, 1) << c.name << mode;
      EXPECT_EQ(r.err, c.err) << c.name << mode;
      EXPECT_EQ(s.read("f.bin"), "abc") << c.name << mode;
    }
  }
}

// The general reading decides: a 0x prefix reads the same before a long
// listing (where the usual form is read fast) as at its end.
TEST(MendbinLines, NumberReadsTheSameWherever) {
  std::vector<std::string> lines{"00000001: 42 0x62"};
  for (int i = 0; i < 100; ++i) lines.push_back("00000002: 63 63");
  Scratch s;
  for (bool atEnd : {false, true}) {
    std::vector<std::string> l = lines;
    if (atEnd) std::rotate(l.begin(), l.begin() + 1, l.end());
    s.write("d.txt", listing(l));
    s.write("f.bin", "aBc");
    e2e::RunResult r = s.mendbin({"d.txt", "f.bin", "-c"});
    EXPECT_EQ(r.status, 0) << atEnd << r.err;
    expectQuietSuccess(s.mendbin({"d.txt", "f.bin"}));
    EXPECT_EQ(s.read("f.bin"), "abc") << atEnd;
  }
}

Bytes utf16(const std::string& ascii) {
  Bytes out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(MendbinLines, Utf16ListingReadsAsTheSameListing) {
  Scratch s;
  s.write("f.bin", "abc");
  s.write("d.txt", utf16(listing({"00000000: 61 41", "00000002: 63 43"})));
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin"}));
  EXPECT_EQ(s.read("f.bin"), "AbC");
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin", "-r"}));
  EXPECT_EQ(s.read("f.bin"), "abc");
  // A bad line is shown as text; a character beyond ASCII in UTF-8.
  s.write("d.txt", utf16(listing({"00000000: 61 41", "00000001: 62"})) + Bytes("\xE9\0", 2));
  e2e::RunResult r = s.mendbin({"d.txt", "f.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: can't parse listing line 3 : 00000001: 62\n");
  s.write("d.txt", utf16("c\r\n00000000: 61 41\r\n") + Bytes("\xE9\0", 2));
  r = s.mendbin({"d.txt", "f.bin"});
  EXPECT_EQ(r.err, "ERROR: can't parse listing line 3 : \xC3\xA9\n");
  EXPECT_EQ(s.read("f.bin"), "abc");
}

// -m against the listing fc prints, for equal files and either one longer;
// then the listing applied to a copy of OLD gives NEW where the lengths are
// equal, and -r gives OLD back.
TEST(MendbinMake, ListingIsTheOneFcPrints) {
  struct Case {
    const char* name;
    Bytes oldBytes;
    Bytes newBytes;
    std::string body;  // after the first line
    Bytes applied;     // OLD with the listing applied
  };
  const Case cases[] = {
      {"equal", "abc", "abc", "FC: no differences encountered\r\n", "abc"},
      {"new longer", Bytes("a\0c", 3), "A\xFF" "cd",
       "00000000: 61 41\r\n00000001: 00 FF\r\nFC: new.bin longer than old.bin\r\n",
       "A\xFF" "c"},
      {"old longer", "abcde", "abC", "00000002: 63 43\r\nFC: old.bin longer than new.bin\r\n",
       "abCde"},
      {"empty new", "ab", "", "FC: old.bin longer than new.bin\r\n", "ab"},
  };
  Scratch s;
  for (const Case& c : cases) {
    s.write("old.bin", c.oldBytes);
    s.write("new.bin", c.newBytes);
    const std::string want = "Comparing files old.bin and new.bin\r\n" + c.body + "\r\n";
    e2e::RunResult r = s.mendbin({"-m", "old.bin", "new.bin"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, want) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "d.txt"}));
    EXPECT_EQ(s.read("d.txt"), want) << c.name;
    s.write("f.bin", c.oldBytes);
    r = s.mendbin({"d.txt", "f.bin"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(s.read("f.bin"), c.applied) << c.name;
    r = s.mendbin({"d.txt", "f.bin", "-r"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(s.read("f.bin"), c.oldBytes) << c.name;
  }
  EXPECT_EQ(folder(s), (std::vector<std::string>{"d.txt", "f.bin", "new.bin", "old.bin"}));
}

TEST(MendbinMake, RefusalsLeaveNoOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-m", "old.bin"}, "ERROR: -m needs OLD and NEW\n"},
      {{"-m", "old.bin", "new.bin", "o.txt", "-n"}, "ERROR: unknown option : -n\n"},
      {{"-m", "old.bin", "none.bin", "o.txt"},
       "ERROR: can't open file : none.bin : No such file or directory\n"},
      {{"-m", "old.bin", "big.bin", "o.ips"},
       "ERROR: IPS can't address big.bin : larger than 16 MiB\n"},
  };
  Scratch s;
  s.write("old.bin", "abc");
  {
    std::FILE* f = std::fopen(s.path("big.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, (16 << 20), SEEK_SET), 0);
    std::fputc('x', f);
    std::fclose(f);
  }
  for (const Case& c : cases) {
    e2e::RunResult r = s.mendbin(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folder(s), (std::vector<std::string>{"big.bin", "old.bin"})) << c.err;
  }
}

// An IPS reader written from the format alone: applies `patch` to `file`;
// false for a patch it cannot read whole.
bool applyIpsHere(const Bytes& patch, Bytes& file, std::size_t* records = nullptr) {
  auto u = [&patch](std::size_t i) { return static_cast<unsigned char>(patch[i]); };
  if (patch.compare(0, 5, "PATCH") != 0) return false;
  std::size_t i = 5, n = 0;
  for (;;) {
    if (i + 3 > patch.size()) return false;
    if (patch.compare(i, 3, "EOF") == 0) {
      i += 3;
      if (patch.size() - i == 3) file.resize(std::min<std::size_t>(file.size(), u(i) << 16 | u(i + 1) << 8 | u(i + 2)));
      if (records != nullptr) *records = n;
      return patch.size() == i || patch.size() - i == 3;
    }
    if (i + 5 > patch.size()) return false;
    const std::size_t at = u(i) << 16 | u(i + 1) << 8 | u(i + 2);
    std::size_t size = u(i + 3) << 8 | u(i + 4);
    i += 5;
    Bytes bytes;
    if (size == 0) {
      if (i + 3 > patch.size()) return false;
      bytes.assign(u(i) << 8 | u(i + 1), patch[i + 2]);
      i += 3;
    } else {
      if (i + size > patch.size()) return false;
      bytes = patch.substr(i, size);
      i += size;
    }
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
    ++n;
  }
}

// Pairs of files whose IPS patch meets runs, the EOF offset, growth and
// truncation.
struct Pair {
  const char* name;
  Bytes oldBytes;
  Bytes newBytes;
};

std::vector<Pair> ipsPairs() {
  std::mt19937 rng(20);
  Bytes random(0x454F80, '\0');
  for (char& b : random) b = static_cast<char>(rng());
  std::vector<Pair> pairs;
  pairs.push_back({"equal", "abc", "abc"});
  pairs.push_back({"scattered", "Hello, World! Bye.", "Hello, world. Bye!"});
  pairs.push_back({"run", Bytes(100, 'a'), "a" + Bytes(90, 'z') + Bytes(9, 'a')});
  pairs.push_back({"grows", "abc", "abcd" + Bytes(70000, '\0') + "e"});
  pairs.push_back({"shrinks", "abcdef", "aXc"});
  pairs.push_back({"to nothing", "abcdef", ""});
  Bytes eof = random;
  eof[0x454F46] ^= 1;
  pairs.push_back({"change at EOF offset", random, eof});
  Bytes eofRun = random;
  for (int k = 0; k < 40; ++k) eofRun[0x454F46 + k] = 'r';
  pairs.push_back({"run at EOF offset", random, eofRun});
  return pairs;
}

TEST(MendbinIps, MadePatchAppliesAndReadsAsTheFormatSays) {
  Scratch s;
  for (const Pair& p : ipsPairs()) {
    s.write("old.bin", p.oldBytes);
    s.write("new.bin", p.newBytes);
    expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.IPS"}));
    const Bytes patch = s.read("p.IPS");
    Bytes here = p.oldBytes;
    std::size_t records = 0;
    ASSERT_TRUE(applyIpsHere(patch, here, &records)) << p.name;
    EXPECT_TRUE(here == p.newBytes) << p.name;
    // No record starts at the offset that reads as "EOF".
    const std::size_t eofAt = patch.size() - 3 - (p.newBytes.size() < p.oldBytes.size() ? 3 : 0);
    for (std::size_t i = 5; i < eofAt;) {
      ASSERT_NE(patch.compare(i, 3, "EOF"), 0) << p.name;
      const std::size_t size = static_cast<unsigned char>(patch[i + 3]) << 8 |
                               static_cast<unsigned char>(patch[i + 4]);
      i += 5 + (size == 0 ? 3 : size);
    }
    s.write("f.bin", p.oldBytes);
    e2e::RunResult r = s.mendbin({"p.IPS", "f.bin", "-c"});
    EXPECT_EQ(r.out, "ok: IPS patch, " + std::to_string(records) + " records\n") << p.name;
    EXPECT_TRUE(s.read("f.bin") == p.oldBytes) << p.name;
    expectQuietSuccess(s.mendbin({"p.IPS", "f.bin"}));
    EXPECT_TRUE(s.read("f.bin") == p.newBytes) << p.name;
  }
  EXPECT_EQ(folder(s), (std::vector<std::string>{"f.bin", "new.bin", "old.bin", "p.IPS"}));
}

TEST(MendbinIps, ChangesAFewBytesApartShareARecord) {
  Scratch s;
  s.write("old.bin", "0123456789abcdefghij");
  s.write("new.bin", "0X2345X789abcdeXghiX");
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.ips"}));
  // 1 and 6 are four bytes apart: one record; 15 and 19 too; 6 to 15 is not.
  EXPECT_EQ(s.read("p.ips"), Bytes("PATCH\0\0\x01\0\x06X2345X\0\0\x0F\0\x05XghiXEOF", 29));
}

TEST(MendbinIps, DamagedOrRevertedPatchLeavesTheFileAsItWas) {
  const Bytes good = Bytes("PATCH\0\0\x01\0\x02XY\0\0\x05\0\0\0\x03Z", 20) + "EOF";
  struct Case {
    const char* name;
    Bytes patch;
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {"record cut short", good.substr(0, 17), {}, "ERROR: damaged IPS patch : p.ips : offset 12\n"},
      {"no EOF", good.substr(0, 20), {}, "ERROR: damaged IPS patch : p.ips : offset 20\n"},
      {"one byte after EOF", good + "\x01", {}, "ERROR: damaged IPS patch : p.ips : offset 23\n"},
      {"four bytes after EOF", good + "\x01\x02\x03\x04", {},
       "ERROR: damaged IPS patch : p.ips : offset 23\n"},
      {"run of count 0", Bytes("PATCH\0\0\x01\0\0\0\0ZEOF", 16), {},
       "ERROR: damaged IPS patch : p.ips : offset 5\n"},
      {"revert", good, {"-r"}, "ERROR: -r needs a listing : p.ips\n"},
      {"revert check", good, {"-c", "-r"}, "ERROR: -r needs a listing : p.ips\n"},
  };
  Scratch s;
  for (const Case& c : cases) {
    s.write("p.ips", c.patch);
    s.write("f.bin", "abcdefgh");
    std::vector<std::string> args{"p.ips", "f.bin"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    e2e::RunResult r = s.mendbin(args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(s.read("f.bin"), "abcdefgh") << c.name;
    EXPECT_EQ(folder(s), (std::vector<std::string>{"f.bin", "p.ips"})) << c.name;
  }
  s.write("p.ips", good + Bytes("\0\0\x06", 3));
  expectQuietSuccess(s.mendbin({"p.ips", "f.bin", "-n"}));
  EXPECT_EQ(s.read("f.bin"), "aXYdeZ");
  s.write("f.bin", "a");  // records past the end extend the file, a gap reads as zeros
  s.write("p.ips", good);
  expectQuietSuccess(s.mendbin({"p.ips", "f.bin"}));
  EXPECT_EQ(s.read("f.bin"), Bytes("aXY\0\0ZZZ", 8));
}

}  // namespace
