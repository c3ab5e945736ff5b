// Carrying a translation over to a new version of a data file ("-from"):
// two versions with strings inserted, deleted, moved, changed and
// duplicated with different translations, in PO and CSV; the gettext tools
// on the result; the refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using rebuild::Piece;
using testing::HasSubstr;

std::vector<Piece> pieces(const std::vector<Bytes>& texts) {
  std::vector<Piece> p;
  // Every text gets "-" as the other field of its Piece.
  for (const Bytes& t : texts) p.push_back({t, "-"});
  return p;
}

// Version 2 inserts a string in front, deletes "Old line", changes "Load",
// adds "Help" and moves "Options" behind it; "Quit" stands twice with two
// translations, "Save" is a guess.
const std::vector<Bytes> kV1 = {"Start", "Quit", "Old line", "Load", "Quit", "Save", "Options"};
const std::vector<Bytes> kV2 = {"New first", "Start", "Quit", "Load game", "Quit", "Save", "Help", "Options"};
// kTranslations[k] belongs to kV1[k], so the two Quit entries carry different translations,
// Beenden and Verlassen.
const std::vector<Bytes> kTranslations = {"Beginnen", "Beenden", "Alte Zeile", "Laden", "Verlassen", "Sichern", "Optionen"};

/// Version 2 as the carried file imports it: what was carried and is no
/// guess is translated ("Quit" at 2 and "Load game" are guesses).
const std::vector<Bytes> kImported = {"New first", "Beginnen", "Quit", "Load game", "Verlassen", "Save", "Help", "Optionen"};
// The first four counts add up to the eight entries of version 2 (1 + 2 + 3 + 2). The obsolete one
// is Old line, which version 2 dropped.
const char kSummary[] =
    "1 carried over, 2 carried over by text (ids moved), 3 marked fuzzy, 2 untranslated, 1 obsolete\n";

/// The translated first version's file in `form`, as a translator leaves it.
Bytes translatedV1(const std::string& form) {
  // PO starts with the header entry that names the charset, and CSV with a header row ending in
  // CRLF.
  Bytes t = form == "po" ? Bytes("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n")
                         : Bytes("id,source,target,note\r\n");
  for (std::size_t k = 0; k < kV1.size(); ++k) {
    // Save is left as a guess: in PO it gets a fuzzy flag, and in CSV the target stays empty and
    // the translation goes into the note after "fuzzy: ".
    const bool guess = kV1[k] == "Save";
    // The id is the entry's index in version 1, written as msgctxt in PO and as the first column
    // in CSV.
    const std::string id = std::to_string(k);
    if (form == "po") {
      t += std::string(guess ? "#, fuzzy\n" : "") + "msgctxt \"" + id + "\"\nmsgid \"" + kV1[k] +
           "\"\nmsgstr \"" + kTranslations[k] + "\"\n\n";
    } else {
      t += id + "," + kV1[k] + "," + (guess ? ",fuzzy: " + kTranslations[k] : kTranslations[k] + ",") + "\r\n";
    }
  }
  return t;
}

// Each test runs once for "po" and once for "csv". SetUp writes both data versions and version 1's
// translated file in that form.
class Carry : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    s.write("v1.dat", rebuild::dataFile("", "", pieces(kV1)));
    s.write("v2.dat", rebuild::dataFile("", "", pieces(kV2)));
    s.write("v1.txt", translatedV1(GetParam()));
  }
  e2e::RunResult carry(const std::string& from, const std::string& out) const {
    return s.dataport({"4440", "v2.dat", out, "-fmt", GetParam(), "-from", from});
  }
  Scratch s;
};

TEST_P(Carry, CarriedStringsImportAsTranslatedAndNothingIsLost) {
  const auto r = carry("v1.txt", "v2.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, testing::EndsWith(kSummary));
  const bool csv = std::string(GetParam()) == "csv";
  EXPECT_EQ(r.err, csv ? "1 translation of v1.txt that no entry took is kept in v1.txt.orphans.csv\n" : "");
  // Importing the carried file into version 2 must give exactly kImported, which shows that
  // guesses and untranslated entries keep their source text.
  ASSERT_EQ(s.dataport({"4440", "v2.txt", "-i", "v2.dat", "-fmt", GetParam(), "new.dat"}).status, 0);
  EXPECT_EQ(s.read("new.dat"), rebuild::dataFile("", "", pieces(kImported)));
  // Each translation ends in an entry, a guess, an obsolete entry or the
  // orphans file.
  const Bytes all = s.read("v2.txt") + (csv ? s.read("v1.txt.orphans.csv") : "");
  for (const Bytes& t : kTranslations) {
    // The three alternatives cover a quoted PO msgstr, a CSV target column and a CSV fuzzy note.
    EXPECT_THAT(all, testing::AnyOf(HasSubstr("\"" + t + "\""), HasSubstr("," + t + ","),
                                    HasSubstr("fuzzy: " + t)))
        << t;
  }
  EXPECT_THAT(all, HasSubstr(csv ? "2,Old line,Alte Zeile," : "#~ msgctxt \"2\"\n#~ msgid \"Old line\"\n"));
}

// What a carry wrote (guesses, notes, previous sources, obsolete entries)
// reads back as it was: carrying the result over to the same version
// changes nothing.
TEST_P(Carry, CarryingTheResultAgainKeepsIt) {
  ASSERT_EQ(carry("v1.txt", "v2.txt").status, 0);
  // The second carry matches all three translated entries by id and keeps the three guesses fuzzy.
  // The PO keeps its obsolete entry, while the CSV's orphan was never written into v2.txt.
  const auto r = carry("v2.txt", "again.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("again.txt"), s.read("v2.txt"));
  EXPECT_THAT(r.out, testing::EndsWith("3 carried over, 0 carried over by text (ids moved), 3 marked fuzzy, 2 untranslated, " +
                       std::string(std::string(GetParam()) == "po" ? "1" : "0") + " obsolete\n"));
}

INSTANTIATE_TEST_SUITE_P(Forms, Carry, testing::Values("po", "csv"));

TEST(CarryFile, KindComesFromTheContentAndOrphansGoBesideTheOutput) {
  Scratch s;
  s.write("v1.dat", rebuild::dataFile("", "", pieces(kV1)));
  s.write("v2.dat", rebuild::dataFile("", "", pieces(kV2)));
  // old.CSV holds PO text and still reads as a translation file.
  s.write("old.CSV", translatedV1("po"));
  std::filesystem::create_directory(s.dir() / "out");
  const auto r = s.dataport({"4440", "v2.dat", "out/v2.csv", "-fmt", "csv", "-from", "old.CSV", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The orphans file is named from the input's stem and placed in the output's directory (out/),
  // not next to old.CSV.
  EXPECT_EQ(r.err, "1 translation of old.CSV that no entry took is kept in out/old.orphans.csv\n");
  EXPECT_EQ(s.read("out/old.orphans.csv"), "\xEF\xBB\xBFid,source,target,bytes,note\r\n2,Old line,Alte Zeile,,\r\n");
  EXPECT_THAT(s.read("out/v2.csv"), HasSubstr("\r\n5,Save,,4,fuzzy: Sichern\r\n"));
}

struct Refusal {
  const char* name;
  std::vector<std::string> words;
  const char* message;
};
// Names each refusal case by its name in gtest's output.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"FileMissing", {"v1.dat", "out.txt", "-fmt", "po", "-from", "gone.po"}, "gone.po:input file not found\n"},
    {"FileIsNoTranslationFile", {"v1.dat", "out.txt", "-fmt", "csv", "-from", "v1.dat"},
     "v1.dat: not a PO or CSV file\n"},
    {"FileDoesNotRead", {"v1.dat", "out.txt", "-fmt", "po", "-from", "bad.po"}, "bad.po:2: cannot read this line\n"},
    {"FileIsTheOutput", {"v1.dat", "out.txt", "-fmt", "po", "-from", "out.txt"},
     "out.txt:output file is also an input file\n"},
    {"OrphansWouldBeTheOutput", {"v1.dat", "./old.orphans.csv", "-fmt", "csv", "-from", "old.csv"},
     "./old.orphans.csv:the file of the left-over translations would be the output\n"},
    {"OrphansWouldBeAnInput", {"old.orphans.csv", "new.csv", "-fmt", "csv", "-from", "old.csv"},
     "old.orphans.csv:output file is also an input file\n"},
    {"WithoutFmt", {"v1.dat", "out.txt", "-from", "v1.po"}, "-from can only be used with -fmt when splitting\n"},
    {"Import", {"v1.po", "out.txt", "-i", "v1.dat", "-fmt", "po", "-from", "v1.po"},
     "-from can only be used with -fmt when splitting\n"},
};

class CarryRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CarryRefusal, LeavesEveryFileAsItWas) {
  Scratch s;
  s.write("v1.dat", rebuild::dataFile("", "", pieces(kV1)));
  s.write("v1.po", translatedV1("po"));
  s.write("bad.po", "msgctxt \"1\"\nmsgstr \"\"\n");
  s.write("out.txt", translatedV1("csv"));
  s.write("old.csv", "id,source,target\n9,gone,weg\n");
  // old.orphans.csv holds a data file, so the case that names it as an input has a real input file
  // to open.
  s.write("old.orphans.csv", s.read("v1.dat"));
  std::vector<std::string> words = {"4440"};
  words.insert(words.end(), GetParam().words.begin(), GetParam().words.end());
  e2e::expectRefused(s, words, GetParam().message);
}

// The test names come from each Refusal's name field.
INSTANTIATE_TEST_SUITE_P(From, CarryRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the gettext tools on the carried PO ----

TEST(CarryGettext, MsgfmtAcceptsItAndMsgmergeOntoAFreshExportChangesNothing) {
  const std::string msgfmt = e2e::toolPath("msgfmt"), msgmerge = e2e::toolPath("msgmerge");
  // toolPath gives an empty string when the tool is not found, and the test is then skipped, not
  // failed.
  if (msgfmt.empty() || msgmerge.empty()) GTEST_SKIP() << "msgfmt and msgmerge are not installed (Debian: gettext)";
  Scratch s;
  s.write("v2.dat", rebuild::dataFile("", "", pieces(kV2)));
  s.write("v1.po", translatedV1("po"));
  ASSERT_EQ(s.dataport({"4440", "v2.dat", "v2.po", "-fmt", "po", "-from", "v1.po"}).status, 0);
  auto r = s.run(msgfmt, {"-c", "-o", "v2.mo", "v2.po"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(s.dataport({"4440", "v2.dat", "fresh.po", "-fmt", "po"}).status, 0);
  r = s.run(msgmerge, {"-q", "-o", "merged.po", "v2.po", "fresh.po"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto fuzzyMarks = [](const Bytes& po) {
    std::size_t n = 0;
    // Each search restarts one byte past the last hit, so every "#, fuzzy" flag is counted once.
    for (std::size_t at = po.find("#, fuzzy"); at != Bytes::npos; at = po.find("#, fuzzy", at + 1)) ++n;
    return n;
  };
  // msgmerge onto a fresh export must keep the three fuzzy flags. Importing either PO then gives
  // the same bytes, equal to kImported.
  EXPECT_EQ(fuzzyMarks(s.read("merged.po")), fuzzyMarks(s.read("v2.po")));
  EXPECT_EQ(fuzzyMarks(s.read("v2.po")), 3u);
  ASSERT_EQ(s.dataport({"4440", "merged.po", "-i", "v2.dat", "-fmt", "po", "a.dat"}).status, 0);
  ASSERT_EQ(s.dataport({"4440", "v2.po", "-i", "v2.dat", "-fmt", "po", "b.dat"}).status, 0);
  EXPECT_EQ(s.read("a.dat"), s.read("b.dat"));
  EXPECT_EQ(s.read("a.dat"), rebuild::dataFile("", "", pieces(kImported)));
}

}  // namespace
