// Translation files ("-fmt po", "-fmt csv") through the built program: what
// split writes, what join and the DFile modes read back, the gettext tools
// on what dataport writes, and the refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using rebuild::Piece;
using rebuild::with;
using testing::HasSubstr;

// Builds the 256 byte values in ascending order, 0 through 255, so one element holds every byte,
// NUL and those above 127 included.
Bytes allBytes() {
  Bytes b;
  for (int c = 0; c < 256; ++c) b += static_cast<char>(c);
  return b;
}

/// Elements that test the text rules: every byte value, invalid UTF-8, CR
/// and LF, "<$" in the text, an empty one, equal texts, CSV's specials.
std::vector<Piece> textPieces() {
  // The two "same" elements stay apart: the join test expects 8 untranslated, one for each of
  // these eight, so equal texts still get an entry each.
  return {{allBytes(), ""},         {"\xC3(\xFF\xE3\x81", ""}, {"one\r\ntwo\rx\ny\n", ""},
          {"a<$41>b<$zz><", ""},    {"", ""},                 {"same", ""},
          {"same", ""},             {"Hi, \"you\"\t\x7F\xC2\x85", ""}};
}

// Names one set of table options for the parameterised tests; an empty words list runs without any
// table.
struct Table {
  const char* name;
  std::vector<std::string> words;  // the table options
};
// gtest calls this PrintTo to show a Table parameter by its name instead of its bytes in test
// names and failure output.
void PrintTo(const Table& c, std::ostream* os) { *os << c.name; }

// One case without a table and one for each of the two table options, each reading a file that
// writeTables creates.
const Table kTables[] = {{"NoTable", {}}, {"Tbl", {"-t", "t.tbl"}}, {"HexTable", {"-tx", "t.tx"}}};

// Both table files get the same two entries, t.tbl with CRLF line ends and t.tx with LF, so both
// kinds of line end are read; SetUp writes them before every RoundTrip test.
void writeTables(const Scratch& s) {
  s.write("t.tbl", "80=\xC3\xA9\r\n81=\xC3\xA8\r\n");
  s.write("t.tx", "80=\xC3\xA9\n81=\xC3\xA8\n");
}

/// Round trips in each form, with each kind of table.
class RoundTrip : public testing::TestWithParam<std::tuple<const char*, Table>> {
 protected:
  void SetUp() override { writeTables(s); }
  /// Runs dataport with `words`, the form and the table's options; it must succeed.
  e2e::RunResult run(const std::vector<std::string>& words) const {
    // The parameter is a (form, table) pair; the form is "po" or "csv", and its options come
    // before the table's.
    const auto& [form, table] = GetParam();
    auto r = s.dataport(with(with(words, {"-fmt", form}), table.words));
    // EXPECT rather than ASSERT, so a failed run still returns its result and the caller's
    // comparisons report as well.
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  Scratch s;
};

// Nothing is edited between split and join, so all eight elements count as untranslated and join
// must rebuild data.bin byte for byte from the sources alone.
TEST_P(RoundTrip, SplitThenJoinGivesTheDataFileBack) {
  const Bytes data = rebuild::dataFile("", "", textPieces());
  s.write("data.bin", data);
  run({"4440", "data.bin", "texts"});
  EXPECT_THAT(run({"-j", "4440", "texts", "new.bin"}).out,
              HasSubstr("0 translated, 8 untranslated, 0 fuzzy, 0 without an entry\n"));
  EXPECT_EQ(s.read("new.bin"), data);
}

TEST_P(RoundTrip, DFileJoinThenDFileSplitGivesTheFilesBack) {
  const std::vector<Piece> pieces = textPieces();
  // Input files are named in.000 to in.007; "in.00" plus one digit only works while there are at
  // most ten pieces.
  for (std::size_t k = 0; k < pieces.size(); ++k) s.write("in.00" + std::to_string(k), pieces[k].data);
  run({"-jd", "4440", "in", "texts"});
  // -sd reads the file that -jd wrote and must give each piece back unchanged under the matching
  // out.00k name.
  run({"-sd", "4440", "texts", "out"});
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_EQ(s.read("out.00" + std::to_string(k)), pieces[k].data) << k;
  }
}

TEST_P(RoundTrip, SplitThenImportGivesTheDataFileBack) {
  std::vector<Piece> pieces = textPieces();
  // A gap after element 1, plus "front" and "lead" in the data file, puts bytes outside the
  // elements, and import must carry them over along with the texts.
  pieces[1].gap = "GAP";
  const Bytes data = rebuild::dataFile("front", "lead", pieces);
  s.write("data.bin", data);
  // The same -hb 5 is given to split and to import, since both read data.bin with it.
  run({"4440", "data.bin", "texts", "-hb", "5"});
  run({"4440", "texts", "-i", "data.bin", "new.bin", "-hb", "5"});
  EXPECT_EQ(s.read("new.bin"), data);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip,
                         testing::Combine(testing::Values("po", "csv"), testing::ValuesIn(kTables)),
                         [](const auto& info) {
                           // Test names join form and table, e.g. "poNoTable" or "csvHexTable".
                           return std::string(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

TEST(TranslationFile, PoEntriesCarryLengthPlaceIdAndText) {
  Scratch s;
  // Two elements of 4 bytes each: the expected places 20 and 24 differ by that length, and the
  // equal texts still get msgctxt "0" and "1".
  s.write("data.bin", rebuild::dataFile("", "", {{"ab\r\n", ""}, {"ab\r\n", ""}}));
  auto r = s.dataport({"4440", "data.bin", "out.po", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(s.read("out.po"), HasSubstr("\"Project-Id-Version: data.bin\\n\"\n"));
  // The CR comes out as a "<$..>" escape while the LF stays as \n in the msgid, and each entry
  // carries a "#." byte count and a "#:" file:place line.
  EXPECT_THAT(s.read("out.po"), HasSubstr("\n\n#. 4 bytes\n#: data.bin:20\nmsgctxt \"0\"\n"
                                          "msgid \"ab<$0D>\\n\"\nmsgstr \"\"\n\n"
                                          "#. 4 bytes\n#: data.bin:24\nmsgctxt \"1\"\n"));
}

TEST(TranslationFile, CsvRowsInElementOrder) {
  Scratch s;
  s.write("data.bin", rebuild::dataFile("", "", {{"a,b", ""}, {"c", ""}}));
  // -min 21 leaves only element 1 in range, so one row follows the header; the file opens with the
  // UTF-8 byte order mark and ends its rows with CRLF.
  auto r = s.dataport({"4440", "data.bin", "out.csv", "-fmt", "csv", "-min", "21"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("out.csv"), "\xEF\xBB\xBFid,source,target,bytes\r\n1,c,,1\r\n");
}

// A PO in which id 1 is translated, id 2 is a guess and the entries stand
// in another order than written; a CSV as a spreadsheet saves it.
TEST(TranslationFile, JoinTakesTranslationsButNotGuesses) {
  // In the PO, id 2 is fuzzy so its guess is dropped, id 1's msgstr with \n and <$00> becomes the
  // 4 bytes "B\nB\0", and id 0 keeps its source. The expected values chain as place then length:
  // 24 + 1 = 25, 25 + 4 = 29. The CSV has a quoted field holding a line break and LF line ends,
  // and gives 16 + 1 = 17 for the three bytes "x\ny".
  const struct {
    const char* form;
    Bytes text, want, summary;
  } cases[] = {
      {"po",
       "#, fuzzy\nmsgctxt \"2\"\nmsgid \"c\"\nmsgstr \"guess\"\n\n"
       "msgctxt \"1\"\nmsgid \"b\"\nmsgstr \"B\\nB<$00>\"\n\n"
       "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"\"\n",
       e2e::le(24, 4) + e2e::le(1, 4) + e2e::le(25, 4) + e2e::le(4, 4) + e2e::le(29, 4) +
           e2e::le(1, 4) + "a" + Bytes("B\nB\0", 4) + "c",
       "1 translated, 1 untranslated, 1 fuzzy, 0 without an entry\n"},
      {"csv", "id,source,target,bytes\n1,b,\"x\ny\",1\n0,a,,1\n",
       e2e::le(16, 4) + e2e::le(1, 4) + e2e::le(17, 4) + e2e::le(3, 4) + "ax\ny",
       "1 translated, 1 untranslated, 0 fuzzy, 0 without an entry\n"},
  };
  // Each case gets a new Scratch, so the files of one form never reach the other.
  for (const auto& c : cases) {
    Scratch s;
    s.write("in", c.text);
    auto r = s.dataport({"-j", "440", "in", "out.bin", "-fmt", c.form});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("out.bin"), c.want) << c.form;
    EXPECT_THAT(r.out, HasSubstr(c.summary));
  }
}

/// The entry of `id` as split writes it, with `target` as its translation.
std::string entry(int id, const std::string& source, const std::string& target) {
  return "msgctxt \"" + std::to_string(id) + "\"\nmsgid \"" + source + "\"\nmsgstr \"" + target +
         "\"\n\n";
}

/// A data file of three elements with bytes between them, and the PO that
/// split writes for it.
struct Translated {
  Scratch s;
  Translated() {
    // Each text is followed by "--", so an import that changes or shifts the bytes between
    // elements shows up in the comparison.
    s.write("data.bin", rebuild::dataFile("", "", {{"Start", "--"}, {"Quit", "--"}, {"Load", "--"}}));
    const auto r = s.dataport({"4440", "data.bin", "all.po", "-fmt", "po"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
};

// Import reads some.po against data.bin and writes new.bin; each test appends its own options.
const std::vector<std::string> kImport = {"4440", "some.po", "-i", "data.bin", "new.bin"};

// A file of only the changed strings keeps the others, with -fit too when
// they fit; so does the whole export with one msgstr edited ("" below).
TEST(TranslationImport, UntranslatedStringsKeepTheirBytes) {
  // First case: only id 1 is given, so ids 0 and 2 count as without an entry and keep their bytes.
  // Second: "Begin" has as many bytes as "Start", so -fit accepts it. Third: the whole export with
  // only Load's msgstr filled in, so the other two count as untranslated rather than without an
  // entry.
  const struct {
    std::string po;
    std::vector<std::string> words;
    std::vector<Piece> want;
    const char* summary;
  } cases[] = {
      {entry(1, "Quit", "Beenden"), {}, {{"Start", "--"}, {"Beenden", "--"}, {"Load", "--"}},
       "1 translated, 0 untranslated, 0 fuzzy, 2 without an entry\n"},
      {entry(0, "Start", "Begin"), {"-fit"}, {{"Begin", "--"}, {"Quit", "--"}, {"Load", "--"}},
       "1 translated, 0 untranslated, 0 fuzzy, 2 without an entry\n"},
      {"", {}, {{"Start", "--"}, {"Quit", "--"}, {"Laden", "--"}},
       "1 translated, 2 untranslated, 0 fuzzy, 0 without an entry\n"},
  };
  for (const auto& c : cases) {
    Translated t;
    // An empty po in a case means: take the full export and fill in Load's translation.
    Bytes po = c.po.empty() ? t.s.read("all.po") : c.po;
    if (c.po.empty()) {
      const std::string was = "msgid \"Load\"\nmsgstr \"\"";
      // The search must succeed, since this text is what split writes for Load with an empty
      // msgstr.
      po.replace(po.find(was), was.size(), "msgid \"Load\"\nmsgstr \"Laden\"");
    }
    t.s.write("some.po", po);
    auto r = t.s.dataport(with(kImport, with({"-fmt", "po"}, c.words)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.s.read("new.bin"), rebuild::dataFile("", "", c.want));
    EXPECT_THAT(r.out, HasSubstr(c.summary));
  }
}

// Bytes that pass a table unchanged are counted when they are no plain
// text, once each (a -fit measure does not count them again), and the
// first is named by the entry's id or the element's number.
TEST(TranslationImport, BytesWithoutTableEntryAreCountedOnceAndTheFirstIsNamed) {
  // Only "Z" has an entry in the table written below. "Laden" is plain text and reports nothing;
  // "Qu" plus two further bytes reports 2 at offset 2 of element 1. In the -fit case element 0's
  // byte is named first although its entry comes second, and the total is 3, with no second count
  // from the measure. The last case is a DFile naming element 1, offset 1.
  const struct {
    std::string input;
    std::vector<std::string> words;
    const char* err;
  } cases[] = {
      {entry(2, "Load", "Laden"), {"-fmt", "po"}, ""},
      {entry(1, "Quit", "Qu\xC3\xA9"), {"-fmt", "po"},
       "2 bytes had no table entry (first: element 1, offset 2)\n"},
      {entry(1, "Quit", "Q\xC3\xA9") + entry(0, "Start", "\x01"), {"-fmt", "po", "-fit"},
       "3 bytes had no table entry (first: element 0, offset 0)\n"},
      {rebuild::dfile({"Start", "Q\x02it"}), {}, "1 bytes had no table entry (first: element 1, offset 1)\n"},
  };
  for (const auto& c : cases) {
    Translated t;
    t.s.write("t.tbl", "Z=<z>\r\n");
    t.s.write("some.po", c.input);
    auto r = t.s.dataport(with(with(kImport, {"-t", "t.tbl", "-q"}), c.words));
    EXPECT_EQ(r.status, 0) << r.err;
    // stderr is compared whole, so with these options the count line is all it may hold, and an
    // empty expectation means nothing was reported.
    EXPECT_EQ(r.err, c.err) << c.input;
  }
}

// Record 1 holds "ABCDEFGH", record 0 the "CD" inside it. An edit of the
// inner one would rewrite the holder's bytes: refused whether or not the
// file has the holder's entry, the elements named by their ids.
TEST(TranslationImport, AnEditInsideAnotherElementIsRefusedEitherWay) {
  // These bytes put "ABCDEFGH" at place 20 and pair 22 with 2 and 20 with 8, so 22 and 23 ("CD")
  // lie inside 20 to 27.
  const Bytes data = e2e::le(2, 4) + e2e::le(22, 4) + e2e::le(2, 4) + e2e::le(20, 4) +
                     e2e::le(8, 4) + "ABCDEFGH";
  const char* const kRefused = "Error: element 0 lies inside element 1 but was edited\n";
  // Any edit of element 0 is refused, with or without element 1's entry in the file; an empty
  // target for 0, or an entry for 1 alone, changes nothing and is accepted.
  const struct {
    const char* form;
    std::string text;
    const char* err;  // nullptr: accepted, the data file comes back
  } cases[] = {
      {"csv", "id,source,target\n0,CD,XYZW\n", kRefused},
      {"csv", "id,source,target\n1,ABCDEFGH,\n0,CD,XYZW\n", kRefused},
      {"po", entry(0, "CD", "XY"), kRefused},
      {"po", entry(1, "ABCDEFGH", "") + entry(0, "CD", "XY"), kRefused},
      {"po", entry(0, "CD", ""), nullptr},
      {"csv", "id,source,target\n1,ABCDEFGH,\n", nullptr},
  };
  for (const auto& c : cases) {
    Scratch s;
    s.write("data.bin", data);
    s.write("some.po", c.text);
    const std::vector<std::string> words = {"4440", "some.po", "-i", "data.bin", "new.bin",
                                            "-fmt", c.form};
    // A refused case checks only the message and skips the comparison of new.bin.
    if (c.err != nullptr) {
      e2e::expectRefused(s, words, c.err);
      continue;
    }
    auto r = s.dataport(words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("new.bin"), data);
  }
}

struct ImportRefusal {
  const char* name;
  std::string input;  // some.po
  std::vector<std::string> words;
  const char* message;
};
void PrintTo(const ImportRefusal& c, std::ostream* os) { *os << c.name; }

const ImportRefusal kImportRefusals[] = {
    {"IdNotInTheHeader", "\n" + entry(7, "x", ""), {"-fmt", "po"},
     "some.po:2: no element 7 in range\n"},
    {"IdOutOfRange", entry(0, "Start", ""), {"-fmt", "po", "-min", "29"},
     "some.po:1: no element 0 in range\n"},
    {"SourceChanged", entry(0, "Start", "") + entry(1, "Exit", "x"), {"-fmt", "po"},
     "some.po:5: the source text of 1 differs from the data file\n"},
    {"FitListsEveryElementThatWouldGrow",
     entry(2, "Load", "Laden") + entry(0, "Start", "Begin") + entry(1, "Quit", "Beenden"),
     {"-fmt", "po", "-fit"},
     "element 1: 7 bytes, 4 available\nelement 2: 5 bytes, 4 available\n"
     "some.po: 2 elements do not fit their old length; nothing was written to new.bin (-fit)\n"},
    {"PoWithoutFmt", "# x\n\n" + entry(0, "Start", ""), {},
     "Error: no edited element found in some.po\nsome.po looks like a PO file: add -fmt po\n"},
    {"CsvWithoutFmt", "\xEF\xBB\xBFid,source,target,bytes\r\n0,Start,,5\r\n", {},
     "Error: no edited element found in some.po\nsome.po looks like a CSV file: add -fmt csv\n"},
    {"ExportedWithoutTheTable", entry(0, "Start", ""), {"-fmt", "po", "-t", "t.tbl"},
     "some.po:1: the source text of 0 differs from the data file\n"
     "some.po: its source texts agree with the data file without the table: exported without -t t.tbl?\n"},
    {"SourceChangedWithATable", entry(0, "Stxrt", ""), {"-fmt", "po", "-t", "t.tbl"},
     "some.po:1: the source text of 0 differs from the data file\n"},
    {"FitWithADFile", rebuild::dfile({"Start", "Quit!"}), {"-fit"},
     "element 1: 5 bytes, 4 available\n"
     "some.po: 1 element does not fit its old length; nothing was written to new.bin (-fit)\n"},
};

class TranslationImportRefusal : public testing::TestWithParam<ImportRefusal> {};

TEST_P(TranslationImportRefusal, LeavesEveryFileAsItWas) {
  Translated t;
  t.s.write("some.po", GetParam().input);
  // new.bin holds "old" before the run, so a refusal that still wrote it would show.
  t.s.write("new.bin", "old");
  // With this table "Start" no longer matches the export's source but does without it, which
  // brings the hint; "Stxrt" matches neither way, so no hint is added.
  t.s.write("t.tbl", "S=<s>\r\n");
  e2e::expectRefused(t.s, with(kImport, GetParam().words), GetParam().message);
}

// Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(Fmt, TranslationImportRefusal, testing::ValuesIn(kImportRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  std::vector<std::string> words;
  Bytes input;
  const char* message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"WithNumberedFiles", {"-j", "-f"}, "", "-fmt:cannot be used with -f\n"},
    {"WithSeparator", {"-sd", "-d", "#"}, "", "-fmt:cannot be used with -d\n"},
    {"WithSeparatorInData", {"-jd", "-dd"}, "", "-fmt:cannot be used with -dd\n"},
    {"WithSeparatorLength", {"-ds", "3"}, "", "-fmt:cannot be used with -ds\n"},
    {"MissingId", {"-j"}, entry(0, "a", "") + entry(2, "b", ""), "in.po: no entry for 1\n"},
    {"IdTwice", {"-sd"}, entry(0, "a", "") + "\n" + entry(0, "b", ""), "in.po:6: 0 given twice\n"},
    {"Unreadable", {"-j"}, "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"\"\nmsgstr \"\"\n", "in.po:4: cannot read this line\n"},
};

class TranslationRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(TranslationRefusal, LeavesEveryFileAsItWas) {
  Scratch s;
  s.write("in.po", GetParam().input);
  s.write("out", "old");
  // in.po, out and -fmt po are the same in every case; each case adds its mode and options.
  e2e::expectRefused(s, with({"4440", "in.po", "out", "-fmt", "po"}, GetParam().words),
                     GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Fmt, TranslationRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TranslationFile, RefusesAnotherForm) {
  Scratch s;
  s.write("in", "");
  // Only po and csv are accepted, so any other -fmt value is refused.
  e2e::expectRefused(s, {"4440", "in", "-fmt", "xliff"}, "-fmt:error parse\n-fmt: po or csv\n");
}

// ---- the gettext tools on what dataport writes ----

using e2e::toolPath;

class Gettext : public testing::Test {
 protected:
  void SetUp() override {
    msgfmt_ = toolPath("msgfmt");
    msgmerge_ = toolPath("msgmerge");
    // The fixture needs both tools even where a test uses one, and skips rather than fails when
    // either is missing.
    if (msgfmt_.empty() || msgmerge_.empty()) {
      GTEST_SKIP() << "msgfmt and msgmerge are not installed (Debian: gettext)";
    }
    writeTables(s_);
  }
  Scratch s_;
  std::string msgfmt_, msgmerge_;
};

TEST_F(Gettext, MsgfmtChecksEveryFileDataportWrites) {
  s_.write("data.bin", rebuild::dataFile("", "", textPieces()));
  // Each table option gives its own export, each checked with msgfmt -c.
  for (const Table& t : kTables) {
    auto r = s_.dataport(with({"4440", "data.bin", "out.po", "-fmt", "po"}, t.words));
    ASSERT_EQ(r.status, 0) << r.err;
    r = s_.run(msgfmt_, {"-c", "-o", "out.mo", "out.po"});
    EXPECT_EQ(r.status, 0) << t.name << ": " << r.err;
  }
}

TEST_F(Gettext, MsgmergeCarriesTranslationsToANewExport) {
  // v1 has "Quit" twice, as ids 1 and 2; v2 adds "New" as id 3.
  s_.write("v1.bin", rebuild::dataFile("", "", {{"Start", ""}, {"Quit", ""}, {"Quit", ""}}));
  s_.write("v2.bin", rebuild::dataFile("", "", {{"Start", ""}, {"Quit", ""}, {"Quit", ""}, {"New", ""}}));
  ASSERT_EQ(s_.dataport({"4440", "v1.bin", "v1.po", "-fmt", "po"}).status, 0);
  ASSERT_EQ(s_.dataport({"4440", "v2.bin", "v2.po", "-fmt", "po"}).status, 0);
  // The translator's work on the first export: id 2 only.
  Bytes po = s_.read("v1.po");
  const std::string entry = "msgctxt \"2\"\nmsgid \"Quit\"\nmsgstr \"\"";
  ASSERT_NE(po.find(entry), std::string::npos);
  po.replace(po.find(entry), entry.size(), "msgctxt \"2\"\nmsgid \"Quit\"\nmsgstr \"Beenden\"");
  s_.write("v1.po", po);
  // msgmerge carries v1.po's translations onto v2.po's entries; the msgctxt ids keep the two Quit
  // entries apart.
  auto r = s_.run(msgmerge_, {"-q", "-o", "merged.po", "v1.po", "v2.po"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = s_.dataport({"-j", "4440", "merged.po", "new.bin", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the third element changes: id 1's Quit stays because its entry was left empty, and the
  // new element keeps its source.
  EXPECT_EQ(s_.read("new.bin"),
            rebuild::dataFile("", "", {{"Start", ""}, {"Quit", ""}, {"Beenden", ""}, {"New", ""}}));
}

}  // namespace
