// End-to-end tests of mendbin's stricter listings (one entry to a line,
// UTF-16 text) and of what it makes with -m: listings, IPS and BPS patches.
// A made patch is read by a reader written from its format alone (IPS here,
// BPS in mendbin/bps_reader_for_tests.h) and applied by mendbin; every
// refusal leaves the file as it was, with no temporary file beside it.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mendbin/bps/bps_reader_for_tests.h"
#include "tests/e2e_support.h"
#include "tests/mendbin_listings.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using mendbin::randomBytes;
using mendbin_e2e::expectQuietSuccess;
using mendbin_e2e::listing;
using Names = std::vector<std::string>;

// Names of the files in the scratch folder, to see that no temporary file
// was left behind.
Names folder(const Scratch& s) {
  Names names;
  for (const auto& e : std::filesystem::directory_iterator(s.dir())) {
    names.push_back(e2e::utf8Text(e.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes utf16(const std::string& ascii) {
  Bytes out = "\xFF\xFE";
  for (char c : ascii) out += Bytes{c, '\0'};
  return out;
}

// A bad line is shown as text: a character beyond ASCII in UTF-8.
TEST(MendbinLines, Utf16ListingReadsAsTheSameListing) {
  Scratch s;
  s.write("f.bin", "abc");
  s.write("d.txt", utf16(listing({"00000000: 61 41", "00000002: 63 43"})));
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin"}));
  EXPECT_EQ(s.read("f.bin"), "AbC");
  expectQuietSuccess(s.mendbin({"d.txt", "f.bin", "-r"}));
  EXPECT_EQ(s.read("f.bin"), "abc");
  s.write("d.txt", utf16("c\r\n00000000: 61 41\r\n") + Bytes("\xE9\0", 2));
  e2e::RunResult r = s.mendbin({"d.txt", "f.bin"});
  EXPECT_EQ(r.status, 1);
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
    // Files of different lengths: a note on what a listing cannot carry,
    // naming the listing, when it is made and when it is applied.
    auto note = [&c](const std::string& name) {
      return c.oldBytes.size() == c.newBytes.size()
                 ? ""
                 : name + ": the files differ in length; a listing carries only the bytes both "
                          "have: make an IPS or BPS patch to carry the rest\n";
    };
    e2e::RunResult r = s.mendbin({"-m", "old.bin", "new.bin"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, want) << c.name;
    EXPECT_EQ(r.err, note("stdout")) << c.name;
    r = s.mendbin({"-m", "old.bin", "new.bin", "d.txt"});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, note("d.txt")) << c.name;
    EXPECT_EQ(s.read("d.txt"), want) << c.name;
    s.write("f.bin", c.oldBytes);
    const bool noEntry = c.body.rfind("FC:", 0) == 0;
    for (const Names& args : {Names{"d.txt", "f.bin", "-c"}, Names{"d.txt", "f.bin"}}) {
      r = s.mendbin(args);
      EXPECT_EQ(r.status, 0) << c.name;
      EXPECT_EQ(r.err, (noEntry ? "no differences listed\n" : "") + note("d.txt")) << c.name;
    }
    EXPECT_EQ(s.read("f.bin"), c.applied) << c.name;
    EXPECT_EQ(s.mendbin({"d.txt", "f.bin", "-r"}).status, 0) << c.name;
    EXPECT_EQ(s.read("f.bin"), c.oldBytes) << c.name;
  }
  EXPECT_EQ(folder(s), (Names{"d.txt", "f.bin", "new.bin", "old.bin"}));
}

// An IPS reader written from the format alone: `file` with `patch` applied,
// and the number of its records. Where it cannot read the patch whole, the
// test fails (a field cut short throws std::out_of_range).
Bytes applyIpsHere(const Bytes& patch, Bytes file, std::size_t& records) {
  auto number = [&patch](std::size_t at, int size) {
    std::size_t n = 0;
    for (int k = 0; k < size; ++k) n = n << 8 | static_cast<unsigned char>(patch.at(at + k));
    return n;
  };
  EXPECT_EQ(patch.substr(0, 5), "PATCH");
  std::size_t i = 5;
  for (records = 0; patch.compare(i, 3, "EOF") != 0; ++records) {
    const std::size_t at = number(i, 3), size = number(i + 3, 2);
    const Bytes bytes =
        size != 0 ? patch.substr(i + 5, size) : Bytes(number(i + 5, 2), patch.at(i + 7));
    i += 5 + (size != 0 ? size : 3);
    EXPECT_LE(i, patch.size()) << "record cut short";
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
  }
  i += 3;
  if (patch.size() == i + 3) file.resize(std::min(file.size(), number(i, 3)));
  EXPECT_TRUE(patch.size() == i || patch.size() == i + 3) << "bytes after EOF";
  return file;
}

const Bytes kOld = randomBytes(40000, 1);
const Bytes kNew = randomBytes(3000, 2);
// A record of 2 bytes at 1 and a run of 3 bytes at 5.
const Bytes kIps = Bytes("PATCH\0\0\x01\0\x02XY\0\0\x05\0\0\0\x03Z", 20) + "EOF";

// Pairs whose patches meet IPS runs, growth past a record's length,
// truncation and the offset that reads as "EOF" (a record before it, a run
// after it); BPS copies from the source and from the target.
TEST(MendbinPatches, MadePatchReadsAsItsFormatSaysAndApplies) {
  const Bytes random = randomBytes(0x454F80, 20);
  Bytes eofRun = random;
  for (int k = 0; k < 40; ++k) eofRun[0x454F46 + k] = 'r';
  const struct {
    const char* name;
    Bytes from, to;
  } kPairs[] = {
      {"equal", "abc", "abc"},
      {"scattered", "Hello, World! Bye.", "Hello, world. Bye!"},
      {"run", Bytes(100, 'a'), Bytes("a").append(90, 'z').append(9, 'a')},
      {"grows", "abc", Bytes("abcd").append(70000, '\0').append("e")},
      {"shrinks", "abcdef", "aXc"},
      {"to nothing", "abcdef", ""},
      {"from nothing", "", kNew + kNew},
      {"moved blocks", kOld,
       kOld.substr(30000) + kOld.substr(10000, 20000) + kOld.substr(0, 10000)},
      {"repeats", kOld, kOld + kNew + kNew + Bytes(5000, 'z')},
      {"run at EOF offset", random, eofRun},
  };
  Scratch s;
  for (const char* name : {"p.IPS", "p.BPS"}) {
    for (const auto& p : kPairs) {
      SCOPED_TRACE(std::string(name) + " " + p.name);
      s.write("old.bin", p.from);
      s.write("new.bin", p.to);
      expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", name}));
      const bool bps = name == std::string("p.BPS");
      std::size_t records = 0;
      EXPECT_TRUE(p.to == (bps ? mendbin::readBpsForTest(s.read(name), p.from).target
                               : applyIpsHere(s.read(name), p.from, records)));
      s.write("f.bin", p.from);
      EXPECT_EQ(s.mendbin({name, "f.bin", "-c"}).out,
                bps ? "ok: BPS patch, source matches, target " + std::to_string(p.to.size()) + " bytes\n"
                    : "ok: IPS patch, " + std::to_string(records) + " records\n");
      EXPECT_TRUE(s.read("f.bin") == p.from);
      expectQuietSuccess(s.mendbin({name, "f.bin"}));
      EXPECT_TRUE(s.read("f.bin") == p.to);
    }
  }
  EXPECT_EQ(folder(s), (Names{"f.bin", "new.bin", "old.bin", "p.BPS", "p.IPS"}));
}

TEST(MendbinPatches, IpsChangesAFewBytesApartShareARecord) {
  Scratch s;
  s.write("old.bin", "0123456789abcdefghij");
  s.write("new.bin", "0X2345X789abcdeXghiX");
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.ips"}));
  // 1 and 6 are four bytes apart: one record; 15 and 19 too; 6 to 15 is not.
  EXPECT_EQ(s.read("p.ips"), Bytes("PATCH\0\0\x01\0\x06X2345X\0\0\x0F\0\x05XghiXEOF", 29));
}

// A BPS patch that writes every byte anew: -n applies it to any file.
TEST(MendbinPatches, BpsWithoutTheSourceCheckOnlyTheResultCounts) {
  Scratch s;
  s.write("old.bin", "old bytes");
  s.write("new.bin", kNew);
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.bps"}));
  s.write("f.bin", "other bytes, longer");
  const e2e::RunResult check = s.mendbin({"p.bps", "f.bin", "-n", "-c"});
  EXPECT_EQ(check.out, "ok: BPS patch, source not checked, target 3000 bytes\n");
  expectQuietSuccess(s.mendbin({"p.bps", "f.bin", "-n"}));
  EXPECT_TRUE(s.read("f.bin") == kNew);
}

// Records past the end extend the file, a gap reads as zeros; the length
// after "EOF" cuts the file, whether the data is verified or not.
TEST(MendbinPatches, IpsRecordsExtendAndTheLengthCuts) {
  Scratch s;
  s.write("p.ips", kIps);
  s.write("f.bin", "a");
  expectQuietSuccess(s.mendbin({"p.ips", "f.bin"}));
  EXPECT_EQ(s.read("f.bin"), Bytes("aXY\0\0ZZZ", 8));
  s.write("p.ips", kIps + Bytes("\0\0\x06", 3));
  s.write("f.bin", "abcdefgh");
  expectQuietSuccess(s.mendbin({"p.ips", "f.bin", "-n"}));
  EXPECT_EQ(s.read("f.bin"), "aXYdeZ");
}

// Refusals of -m and of patches: nothing printed on standard output, the
// file as it was, no file made or left beside it.
TEST(MendbinPatches, RefusalsLeaveEveryFileAsItWas) {
  Scratch s;
  s.write("p.ips", kIps);
  s.write("old.bin", kOld);
  s.write("new.bin", kOld.substr(0, 100) + kNew + kOld.substr(100));
  expectQuietSuccess(s.mendbin({"-m", "old.bin", "new.bin", "p.bps"}));
  s.write("big.bin", "");
  std::filesystem::resize_file(e2e::utf8Path(s.path("big.bin")), (16 << 20) + 1);
  const Bytes bps = s.read("p.bps");
  Bytes changed = kOld, flipped = bps;
  changed[20000] ^= 1;
  flipped[30] ^= 1;
  const std::string damagedIps = "ERROR: damaged IPS patch : p.ips : offset ";
  const std::string otherFile = "ERROR: patch is for another file : f.bin : source ";
  const struct {
    Names args;
    Bytes patch, file;  // no patch written where empty
    std::string err;
  } kRefusals[] = {
      {{"-m", "old.bin"}, "", "", "ERROR: -m needs OLD and NEW\n"},
      {{"-m", "old.bin", "new.bin", "o.txt", "-n"}, "", "", "ERROR: unknown option : -n\n"},
      {{"-m", "old.bin", "none.bin", "o.txt"}, "", "",
       "ERROR: can't open file : none.bin : No such file or directory\n"},
      {{"-m", "old.bin", "big.bin", "o.ips"}, "", "",
       "ERROR: IPS can't address big.bin : larger than 16 MiB\n"},
      {{"-m", "old.bin", "new.bin", "old.bin"}, "", "",
       "ERROR: output file is also an input file : old.bin\n"},
      {{"-m", "old.bin", "new.bin", "./new.bin"}, "", "",
       "ERROR: output file is also an input file : ./new.bin\n"},
      {{"-m", "old.bin", "new.bin", ""}, "", "", "ERROR: an empty word is no file name\n"},
      {{"-m", "", "new.bin", "o.txt"}, "", "", "ERROR: an empty word is no file name\n"},
      {{"old.bin", "f.bin"}, "", "abc",  // FILE and LISTING swapped
       "ERROR: can't parse listing line 2 : old.bin : not a text line (are FILE and LISTING "
       "swapped?)\n"},
      {{"p.ips", "f.bin"}, kIps.substr(0, 17), "abc", damagedIps + "12\n"},  // a record cut short
      {{"p.ips", "f.bin"}, kIps.substr(0, 20), "abc", damagedIps + "20\n"},  // no EOF
      {{"p.ips", "f.bin"}, kIps + "\x01", "abc", damagedIps + "23\n"},
      {{"p.ips", "f.bin"}, kIps + "\x01\x02\x03\x04", "abc", damagedIps + "23\n"},
      {{"p.ips", "f.bin"}, Bytes("PATCH\0\0\x01\0\0\0\0ZEOF", 16), "abc",
       damagedIps + "5\n"},  // run of 0
      {{"p.ips", "f.bin", "-r"}, kIps, "abc", "ERROR: -r needs a listing : p.ips\n"},
      {{"p.bps", "f.bin"}, bps, changed, otherFile + "checksum differs\n"},
      {{"p.bps", "f.bin", "-c"}, bps, changed, otherFile + "checksum differs\n"},
      {{"p.bps", "f.bin"}, bps, kOld + "x", otherFile + "size differs\n"},
      {{"p.bps", "f.bin", "-n"}, bps, changed,
       "ERROR: patch result differs : f.bin : target checksum differs\n"},
      {{"p.bps", "f.bin", "-n"}, flipped, kOld,
       "ERROR: damaged BPS patch : p.bps : patch checksum differs\n"},
      {{"p.bps", "f.bin", "-c", "-r"}, bps, kOld, "ERROR: -r needs a listing : p.bps\n"},
  };
  for (const auto& r : kRefusals) {
    SCOPED_TRACE(&r - kRefusals);
    if (!r.patch.empty()) s.write(r.args[0], r.patch);
    s.write("f.bin", r.file);
    const e2e::RunResult run = s.mendbin(r.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, r.err);
    EXPECT_TRUE(s.read("f.bin") == r.file);
    EXPECT_EQ(folder(s), (Names{"big.bin", "f.bin", "new.bin", "old.bin", "p.bps", "p.ips"}));
  }
}

// A patch of 29 bytes that claims a target of 16 TiB (a TargetRead of
// 1 MiB): refused before anything is written, by -c as well, which would
// build the target the same way.
TEST(MendbinPatches, BpsTargetLargerThanTheFreeSpaceIsRefusedFirst) {
  auto number = [](std::uint64_t v) {
    Bytes out;
    for (;; v = (v >> 7) - 1) {
      if (v < 0x80) return out + static_cast<char>(0x80 | v);
      out += static_cast<char>(v & 0x7F);
    }
  };
  Bytes patch = "BPS1" + number(0) + number(std::uint64_t{1} << 44) + number(0) +
                number(((1 << 20) - 1) << 2 | 1) + mendbin::le32(mendbin::bitwiseCrc32("")) +
                mendbin::le32(0);
  patch += mendbin::le32(mendbin::bitwiseCrc32(patch));
  Scratch s;
  s.write("p.bps", patch);
  for (const Names& args : {Names{"p.bps", "f.bin"}, Names{"p.bps", "f.bin", "-c"}}) {
    s.write("f.bin", "");
    const e2e::RunResult r = s.mendbin(args);
    EXPECT_EQ(r.status, 1);
    const std::string head = "ERROR: not enough space for the patched file : f.bin : "
                             "17592186044416 bytes needed, ";
    EXPECT_EQ(r.err.substr(0, head.size()), head);
    EXPECT_EQ(r.err.substr(r.err.size() - 6), " free\n");
    EXPECT_EQ(s.read("f.bin"), "");
    EXPECT_EQ(folder(s), (Names{"f.bin", "p.bps"}));
  }
}

}  // namespace
