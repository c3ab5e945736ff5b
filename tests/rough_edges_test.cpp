// What a translator meets on a normal day: a wrong count or a missing HFILE,
// text saved with a byte order mark, an end token
// edited away, numbered files of an earlier run, "-ef" as a number. Each run
// checks its exit code, its standard error and every file named afterwards.

#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::le;
using rebuild::dataFile;
using rebuild::dfile;
/// Files before the run and after it; nullopt after: the file must not exist.
using Files = std::map<std::string, std::optional<Bytes>>;

const Bytes kTable = "41=A\n42=B\n/00=<END>\\n\n";
const Bytes kStrings = dataFile("", "", {{Bytes("AB\0", 3), ""}, {Bytes("BA\0", 3), ""}});
const Bytes kBom = "\xEF\xBB\xBF", kE = "\xC3\xA9", kCount = "GMSG" + le(16, 4) + le(32, 4);
const Files kTexts = {{"h.dat", kStrings}, {"t.tbl", kTable}};
const std::string kImport = "-i h.dat 4440 e.txt new.bin -tx t.tbl";

Files plus(Files f, const Files& more) {
  f.insert(more.begin(), more.end());
  return f;
}

TEST(RoughEdges, EachRunSaysWhatWentWrongOrWhatItNoticed) {
  const struct {
    Files given;
    std::string args;
    int status;
    Bytes err;
    Files after;  ///< besides `given`, which stays as it was
  } cases[] = {
      {{{"g.dat", kCount}}, "4440 g.dat g.txt", 1, "error reading elements(block)\ng.dat: a "
       "header of 1196641607 records of 8 bytes at offset 0 needs 9573132860 bytes; the file has "
       "12. Check -hb, -hc and the htype word.\n", {{"g.txt", std::nullopt}}},
      {{{"d.bin", "data"}}, "4440 d.bin -h data.hdr", 1, "data.hdr:input file not found\n",
       {{"output.out", std::nullopt}}},
      {plus(kTexts, {{"e.txt", kBom + dfile({"AB<END>\r\n", "BA<END>"})}}), kImport, 0,
       "e.txt: byte order mark dropped\n", {{"new.bin", kStrings}}},
      {plus(kTexts, {{"e.txt.000", kBom + "AB<END>"}, {"e.txt.001", "BA<END>"}}), kImport + " -f",
       0, "e.txt.000: byte order mark dropped\n", {{"new.bin", kStrings}}},
      {plus(kTexts, {{"e.txt", dfile({"X" + kE + kE + kE + kE + kE + kE + kE + kE + kE + kE})}}),
       kImport, 1, "element 0: its end token <END> is gone\nelement 0: no table entry for: X" + kE + kE + kE + kE + kE + kE + kE + kE +
       kE + "\n", {{"new.bin", std::nullopt}}},
      {plus(kTexts, {{"e.txt", dfile({"AB<END>\r\n", "BA\r\n"})}}), kImport, 0,
       "element 1: its end token <END> is gone\n",
       {{"new.bin", dataFile("", "", {{Bytes("AB\0", 3), ""}, {"BA", ""}})}}},
      {{{"o.dat", dataFile("", "", {{"XYZ", ""}})}, {"p.001", "old"}}, "4440 o.dat p -f", 0,
       "p.001 and the numbered files after it are left from an earlier run: a join would take "
       "them\n", {{"p.000", "XYZ"}}},
      {{{"p.000", "ab"}}, "-jd 4 p out -ebm 4 -ef 0x2A -ds 0", 0, "", {{"out", "ab**"}}},
      {{{"p.000", "ab"}}, "-jd 4 p out -ebm 3 -ef 00 -ds 0", 0, "", {{"out", Bytes("ab\0", 3)}}},
      {{{"p.000", "ab"}}, "-jd 4 p out -ebm 3 -ef 0 -ds 0", 0, "", {{"out", "ab0"}}},
      {{{"p.000", "ab"}}, "-jd 4 p out -ef 256", 1, "-ef:error parse\n", {{"out", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    e2e::Scratch s;
    for (const auto& [name, bytes] : c.given) s.write(name, *bytes);
    std::istringstream words(c.args);
    const auto r = s.dataport({std::istream_iterator<std::string>(words),
                               std::istream_iterator<std::string>()});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    for (const auto& [name, bytes] : plus(c.after, c.given)) {
      EXPECT_EQ(s.exists(name) ? std::optional<Bytes>(s.read(name)) : std::nullopt, bytes) << name;
    }
  }
}

TEST(RoughEdges, AllFillElementTracesItsSizeBeforeTheClamp) {
  e2e::Scratch s;
  s.write("x.000", Bytes(8, '\0'));
  const auto r = s.dataport({"-jd", "4", "x", "part", "-cbl", "2"});
  EXPECT_NE(r.out.find("i -1\nnew size 8\n"), std::string::npos) << r.out;
  EXPECT_EQ(s.read("part"), Bytes(2, '\0') + e2e::defaultSeparator());
}

}  // namespace
