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
using testing::HasSubstr;

Bytes allBytes() {
  Bytes b;
  for (int c = 0; c < 256; ++c) b += static_cast<char>(c);
  return b;
}

/// Elements that test the text rules: every byte value, invalid UTF-8, CR
/// and LF, "<$" in the text, an empty one, equal texts, CSV's specials.
std::vector<Piece> textPieces() {
  return {{allBytes(), ""},         {"\xC3(\xFF\xE3\x81", ""}, {"one\r\ntwo\rx\ny\n", ""},
          {"a<$41>b<$zz><", ""},    {"", ""},                 {"same", ""},
          {"same", ""},             {"Hi, \"you\"\t\x7F\xC2\x85", ""}};
}

struct Table {
  const char* name;
  std::vector<std::string> words;  // the table options
};
void PrintTo(const Table& c, std::ostream* os) { *os << c.name; }


const Table kTables[] = {{"NoTable", {}}, {"Tbl", {"-t", "t.tbl"}}, {"HexTable", {"-tx", "t.tx"}}};

void writeTables(const Scratch& s) {
  s.write("t.tbl", "80=\xC3\xA9\r\n81=\xC3\xA8\r\n");
  s.write("t.tx", "80=\xC3\xA9\n81=\xC3\xA8\n");
}

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

class RoundTrip : public testing::TestWithParam<std::tuple<const char*, Table>> {};

TEST_P(RoundTrip, SplitThenJoinGivesTheDataFileBack) {
  const auto& [form, table] = GetParam();
  Scratch s;
  writeTables(s);
  const Bytes data = rebuild::dataFile("", "", textPieces());
  s.write("data.bin", data);
  auto r = s.dataport(with({"4440", "data.bin", "texts", "-fmt", form}, table.words));
  ASSERT_EQ(r.status, 0) << r.err;
  r = s.dataport(with({"-j", "4440", "texts", "new.bin", "-fmt", form}, table.words));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("new.bin"), data);
  EXPECT_THAT(r.out, HasSubstr("0 translated, 8 untranslated, 0 fuzzy\n"));
}

TEST_P(RoundTrip, DFileJoinThenDFileSplitGivesTheFilesBack) {
  const auto& [form, table] = GetParam();
  Scratch s;
  writeTables(s);
  const std::vector<Piece> pieces = textPieces();
  for (std::size_t k = 0; k < pieces.size(); ++k) s.write("in.00" + std::to_string(k), pieces[k].data);
  auto r = s.dataport(with({"-jd", "4440", "in", "texts", "-fmt", form}, table.words));
  ASSERT_EQ(r.status, 0) << r.err;
  r = s.dataport(with({"-sd", "4440", "texts", "out", "-fmt", form}, table.words));
  ASSERT_EQ(r.status, 0) << r.err;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_EQ(s.read("out.00" + std::to_string(k)), pieces[k].data) << k;
  }
}

TEST_P(RoundTrip, SplitThenImportGivesTheDataFileBack) {
  const auto& [form, table] = GetParam();
  Scratch s;
  writeTables(s);
  std::vector<Piece> pieces = textPieces();
  pieces[1].gap = "GAP";
  const Bytes data = rebuild::dataFile("front", "lead", pieces);
  s.write("data.bin", data);
  auto r = s.dataport(with({"4440", "data.bin", "texts", "-hb", "5", "-fmt", form}, table.words));
  ASSERT_EQ(r.status, 0) << r.err;
  r = s.dataport(with({"4440", "texts", "-i", "data.bin", "new.bin", "-hb", "5", "-fmt", form},
                      table.words));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("new.bin"), data);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip,
                         testing::Combine(testing::Values("po", "csv"), testing::ValuesIn(kTables)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

TEST(TranslationFile, PoEntriesCarryLengthPlaceIdAndText) {
  Scratch s;
  s.write("data.bin", rebuild::dataFile("", "", {{"ab\r\n", ""}, {"ab\r\n", ""}}));
  auto r = s.dataport({"4440", "data.bin", "out.po", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(s.read("out.po"), HasSubstr("\"Project-Id-Version: data.bin\\n\"\n"));
  EXPECT_THAT(s.read("out.po"), HasSubstr("\n\n#. 4 bytes\n#: data.bin:20\nmsgctxt \"0\"\n"
                                          "msgid \"ab<$0D>\\n\"\nmsgstr \"\"\n\n"
                                          "#. 4 bytes\n#: data.bin:24\nmsgctxt \"1\"\n"));
}

TEST(TranslationFile, CsvRowsInElementOrder) {
  Scratch s;
  s.write("data.bin", rebuild::dataFile("", "", {{"a,b", ""}, {"c", ""}}));
  auto r = s.dataport({"4440", "data.bin", "out.csv", "-fmt", "csv", "-min", "21"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("out.csv"), "\xEF\xBB\xBFid,source,target,bytes\r\n1,c,,1\r\n");
}

/// A PO in which id 1 is translated, id 2 is a guess and the entries stand
/// in another order than written.
TEST(TranslationFile, JoinTakesTranslationsButNotGuesses) {
  Scratch s;
  s.write("in.po",
          "#, fuzzy\nmsgctxt \"2\"\nmsgid \"c\"\nmsgstr \"guess\"\n\n"
          "msgctxt \"1\"\nmsgid \"b\"\nmsgstr \"B\\nB<$00>\"\n\n"
          "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"\"\n");
  auto r = s.dataport({"-j", "440", "in.po", "out.bin", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("out.bin"), e2e::le(24, 4) + e2e::le(1, 4) + e2e::le(25, 4) + e2e::le(4, 4) +
                                   e2e::le(29, 4) + e2e::le(1, 4) + "a" + Bytes("B\nB\0", 4) + "c");
  EXPECT_THAT(r.out, HasSubstr("1 translated, 1 untranslated, 1 fuzzy\n"));
}

TEST(TranslationFile, CsvAsASpreadsheetSavesItJoins) {
  Scratch s;
  s.write("in.csv", "id,source,target,bytes\n1,b,\"x\ny\",1\n0,a,,1\n");
  auto r = s.dataport({"-j", "440", "in.csv", "out.bin", "-fmt", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("out.bin"), e2e::le(16, 4) + e2e::le(1, 4) + e2e::le(17, 4) + e2e::le(3, 4) + "ax\ny");
}

/// A data file of three elements with bytes between them, and the PO that
/// split writes for it.
struct Translated {
  Scratch s;
  Translated() {
    s.write("data.bin", rebuild::dataFile("", "", {{"Start", "--"}, {"Quit", "--"}, {"Load", "--"}}));
    const auto r = s.dataport({"4440", "data.bin", "all.po", "-fmt", "po"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  /// The entry of `id` as split wrote it, with `target` as its translation.
  std::string entry(int id, const std::string& source, const std::string& target) const {
    return "msgctxt \"" + std::to_string(id) + "\"\nmsgid \"" + source + "\"\nmsgstr \"" +
           target + "\"\n\n";
  }
};

TEST(TranslationImport, AFileOfOnlyTheChangedStringsKeepsTheOthers) {
  Translated t;
  t.s.write("some.po", t.entry(1, "Quit", "Beenden"));
  auto r = t.s.dataport({"4440", "some.po", "-i", "data.bin", "new.bin", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.s.read("new.bin"),
            rebuild::dataFile("", "", {{"Start", "--"}, {"Beenden", "--"}, {"Load", "--"}}));
  EXPECT_THAT(r.out, HasSubstr("1 translated, 0 untranslated, 0 fuzzy\n"));
}

TEST(TranslationImport, EditedMsgstrOfTheWholeExportImports) {
  Translated t;
  Bytes po = t.s.read("all.po");
  const std::string was = "msgid \"Load\"\nmsgstr \"\"";
  po.replace(po.find(was), was.size(), "msgid \"Load\"\nmsgstr \"Laden\"");
  t.s.write("all.po", po);
  auto r = t.s.dataport({"4440", "all.po", "-i", "data.bin", "new.bin", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.s.read("new.bin"),
            rebuild::dataFile("", "", {{"Start", "--"}, {"Quit", "--"}, {"Laden", "--"}}));
}

TEST(TranslationImport, FitListsEveryElementThatWouldGrow) {
  Translated t;
  t.s.write("some.po", t.entry(2, "Load", "Laden") + t.entry(0, "Start", "Begin") +
                           t.entry(1, "Quit", "Beenden"));
  auto r = t.s.dataport({"4440", "some.po", "-i", "data.bin", "new.bin", "-fmt", "po", "-fit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "element 1: 7 bytes, 4 available\nelement 2: 5 bytes, 4 available\n");
  EXPECT_FALSE(t.s.exists("new.bin"));
  // What fits is written as without -fit.
  t.s.write("some.po", t.entry(0, "Start", "Begin"));
  r = t.s.dataport({"4440", "some.po", "-i", "data.bin", "new.bin", "-fmt", "po", "-fit"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(t.s.read("new.bin"),
            rebuild::dataFile("", "", {{"Begin", "--"}, {"Quit", "--"}, {"Load", "--"}}));
}

TEST(TranslationImport, FitWorksWithADFileToo) {
  Translated t;
  t.s.write("in.txt", rebuild::dfile({"Start", "Quit!"}));
  auto r = t.s.dataport({"4440", "in.txt", "-i", "data.bin", "new.bin", "-fit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "element 1: 5 bytes, 4 available\n");
  EXPECT_FALSE(t.s.exists("new.bin"));
}

struct ImportRefusal {
  const char* name;
  std::string po;
  std::vector<std::string> words;
  const char* message;
};

void PrintTo(const ImportRefusal& c, std::ostream* os) { *os << c.name; }

const ImportRefusal kImportRefusals[] = {
    {"IdNotInTheHeader", "\nmsgctxt \"7\"\nmsgid \"x\"\nmsgstr \"\"\n", {}, "some.po:2: no element 7 in range\n"},
    {"IdOutOfRange", "msgctxt \"0\"\nmsgid \"Start\"\nmsgstr \"\"\n", {"-min", "29"},
     "some.po:1: no element 0 in range\n"},
    {"SourceChanged", "msgctxt \"0\"\nmsgid \"Start\"\nmsgstr \"\"\n\nmsgctxt \"1\"\nmsgid \"Exit\"\nmsgstr \"x\"\n",
     {}, "some.po:5: the source text of 1 differs from the data file\n"},
    {"FitFailsBeforeWriting", "msgctxt \"0\"\nmsgid \"Start\"\nmsgstr \"Starten\"\n", {"-fit"},
     "element 0: 7 bytes, 5 available\n"},
};

class TranslationImportRefusal : public testing::TestWithParam<ImportRefusal> {};

TEST_P(TranslationImportRefusal, LeavesEveryFileAsItWas) {
  const ImportRefusal& c = GetParam();
  Translated t;
  t.s.write("some.po", c.po);
  t.s.write("new.bin", "old");
  const Bytes data = t.s.read("data.bin");
  auto r = t.s.dataport(with({"4440", "some.po", "-i", "data.bin", "new.bin", "-fmt", "po"}, c.words));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(t.s.read("new.bin"), "old");
  EXPECT_EQ(t.s.read("data.bin"), data);
}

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
    {"MissingId", {"-j"}, "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"2\"\nmsgid \"b\"\nmsgstr \"\"\n",
     "in.po: no entry for 1\n"},
    {"IdTwice", {"-sd"}, "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"\"\n\n\nmsgctxt \"0\"\nmsgid \"b\"\nmsgstr \"\"\n",
     "in.po:6: 0 given twice\n"},
    {"Plural", {"-j"}, "msgctxt \"0\"\nmsgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"\"\n",
     "in.po:1: plural entries are not supported\n"},
    {"Unreadable", {"-j"}, "msgctxt \"0\"\nmsgid \"a\"\nmsgstr \"\"\nmsgstr \"\"\n", "in.po:4: cannot read this line\n"},
};

class TranslationRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(TranslationRefusal, LeavesEveryFileAsItWas) {
  const Refusal& c = GetParam();
  Scratch s;
  s.write("in.po", c.input);
  s.write("out", "old");
  auto r = s.dataport(with({"4440", "in.po", "out", "-fmt", "po"}, c.words));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.message);
  EXPECT_EQ(s.read("out"), "old");
  EXPECT_EQ(s.read("in.po"), c.input);
  EXPECT_FALSE(s.exists("out.000"));
}

INSTANTIATE_TEST_SUITE_P(Fmt, TranslationRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TranslationFile, RefusesAnotherForm) {
  Scratch s;
  s.write("in", "");
  auto r = s.dataport({"4440", "in", "-fmt", "xliff"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-fmt:error parse\n");
}

// ---- the gettext tools on what dataport writes ----

/// The tool's path in PATH, or "" (the Windows build finds none).
std::string toolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const char list = std::filesystem::path::preferred_separator == '/' ? ':' : ';';
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t end = rest.find(list);
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, end)) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  }
  return {};
}

class Gettext : public testing::Test {
 protected:
  void SetUp() override {
    msgfmt_ = toolPath("msgfmt");
    msgmerge_ = toolPath("msgmerge");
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
  for (const Table& t : kTables) {
    auto r = s_.dataport(with({"4440", "data.bin", "out.po", "-fmt", "po"}, t.words));
    ASSERT_EQ(r.status, 0) << r.err;
    r = s_.run(msgfmt_, {"-c", "-o", "out.mo", "out.po"});
    EXPECT_EQ(r.status, 0) << t.name << ": " << r.err;
  }
}

TEST_F(Gettext, MsgmergeCarriesTranslationsToANewExport) {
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
  auto r = s_.run(msgmerge_, {"-q", "-o", "merged.po", "v1.po", "v2.po"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = s_.dataport({"-j", "4440", "merged.po", "new.bin", "-fmt", "po"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s_.read("new.bin"),
            rebuild::dataFile("", "", {{"Start", ""}, {"Quit", ""}, {"Beenden", ""}, {"New", ""}}));
}

}  // namespace
