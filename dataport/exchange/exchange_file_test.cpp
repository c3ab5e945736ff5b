/*
 * Checks the exchange readers and writers against text that dataport writes and text that other
 * tools write. It covers CSV and PO round trips, readEntries with and without notes, obsolete PO
 * entries, telling the form from content, the text of every refusal and summaryLine's counts. Each
 * expectation is one flat string, built by shown() or shownWithNotes().
 */
#include "dataport/exchange/exchange_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dataport/exchange/csv_file.h"
#include "dataport/exchange/po_file.h"
#include "dataport/test_support.h"

namespace dataport::exchange {
namespace {

using testsupport::failureOf;

/// "ID|SOURCE|TARGET|@LINE" of every entry read, "~" before the line of a
/// guess, and then the text that the element gets.
std::string shown(const std::vector<Entry>& entries) {
  std::string s;
  // As the expectations show, chosen() gives the target of an entry that is no guess and has one,
  // and the source otherwise: "0|plain||@2 => plain", and the guess "3|ab|AA..." still gives "ab".
  for (const Entry& e : entries) {
    s += std::to_string(e.id) + "|" + e.source + "|" + e.target + (e.fuzzy ? "|~@" : "|@") +
         std::to_string(e.line) + " => " + e.chosen() + "\n";
  }
  return s;
}

// A bytes of -1 leaves the length out: poEntry writes its "#. N bytes" line only for bytes >= 0,
// and csvRow leaves that last field empty.
Entry entry(std::int32_t id, std::string source, std::string target, bool fuzzy,
            std::int64_t bytes = -1) {
  Entry e;
  e.id = id;
  e.source = std::move(source);
  e.target = std::move(target);
  e.fuzzy = fuzzy;
  e.bytes = bytes;
  return e;
}

TEST(CsvFile, RowsRoundTripThroughTheReader) {
  const std::string text = csvHead(false) + csvRow(entry(0, "plain", "", false, 5), false) +
                           csvRow(entry(1, "a,b \"c\"\nd", "", false, 9), false);
  EXPECT_EQ(text,
            "\xEF\xBB\xBFid,source,target,bytes\r\n0,plain,,5\r\n1,\"a,b \"\"c\"\"\nd\",,9\r\n");
  EXPECT_EQ(shown(readCsv("t.csv", text)),
            "0|plain||@2 => plain\n1|a,b \"c\"\nd||@3 => a,b \"c\"\nd\n");
}

TEST(PoFile, EntryRoundTripsThroughTheReader) {
  Entry e = entry(7, "two\nlines \"quoted\" \\ and\ttab\n", "", false, 12);
  e.place = "data.bin:4096";
  const std::string text = poHead("data.bin") + poEntry(e);
  EXPECT_NE(text.find("#. 12 bytes\n#: data.bin:4096\nmsgctxt \"7\"\nmsgid \"\"\n\"two\\n\"\n"),
            std::string::npos);
  EXPECT_EQ(shown(readPo("t.po", text)), "7|" + e.source + "||@12 => " + e.source + "\n");
}

/// shown() with the previous source ("<") and the comment ("#") of each.
std::string shownWithNotes(const std::vector<Entry>& entries) {
  std::string s;
  for (const Entry& e : entries) s += shown({e}) + "<" + e.previous + "#" + e.comment + "\n";
  return s;
}

// What spreadsheets and the gettext tools write: CSV columns by name in any
// order, without a byte order mark, with LF, blank rows; PO with a byte
// order mark, CR LF, flags, split strings, C escapes and obsolete entries.
// With `notes`: the guesses, previous sources and comments that a
// carry-over writes and a translator may have edited.
TEST(ExchangeFile, ReadsWhatOtherToolsAndACarryOverWrite) {
  const struct {
    TextForm form;
    bool notes;
    std::string text, want;
  } cases[] = {
      {TextForm::kCsv, false,
       "note,target,source,id\n"
       "x,\"T\r\nU\",S,4\n"
       "\n"
       ",,,\n"
       "\"multi\nline\",,src, 2 \n",
       "4|S|T\nU|@2 => T\nU\n2|src||@6 => src\n"},
      {TextForm::kPo, false,
       "\xEF\xBB\xBF# translator comment\r\n"
       "#, c-format, fuzzy\r\n"
       "msgctxt \"3\"\r\n"
       "msgid \"a\" \"b\"\r\n"
       "msgstr \"\"\r\n"
       "  \"\\x41\\101\\a\\'\\?\"\r\n"
       "#~ msgctxt \"3\"\n"
       "#~ msgid \"old\"\n"
       "msgctxt \"0\"\n"
       "msgid \"\"\n"
       "msgstr \"x\"\n",
       "3|ab|AA\a'?|~@1 => ab\n0||x|@9 => x\n"},
      // Escapes beyond a byte keep its low byte, as msgfmt reads them: a
      // hex escape takes every hex digit, an octal one at most three.
      {TextForm::kPo, false,
       "msgctxt \"1\"\nmsgid \"\\x141|\\777|\\x1fF42|\\1234|\\400|\\x4g\"\nmsgstr \"\"\n",
       std::string("1|A|\xFF|B|S4|") + '\0' + "|\x04g||@1 => A|\xFF|B|S4|" + '\0' + "|\x04g\n"},
      {TextForm::kPo, true,
       "# one\r\n#\n# two\n#, fuzzy\n#| msgctxt \"3\"\n#| msgid \"\"\n#| \"old\\n\"\n#|   \"x\"\n"
       "msgctxt \"3\"\nmsgid \"a\"\nmsgstr \"A\"\n\n"
       "#| msgid \"unclosed\n#| \"more\"\nmsgctxt \"4\"\nmsgid \"b\"\nmsgstr \"\"\n",
       "3|a|A|~@1 => a\n<old\nx#one\n\ntwo\n4|b||@13 => b\n<#\n"},
      {TextForm::kCsv, true,
       "id,source,target,note\n"
       "1,a,,\"c1\nfuzzy: G\nH\"\n"
       "2,b,T,fuzzy: G\n"
       "3,c,,xfuzzy: G\n"
       "4,d,,fuzzy: \n",
       "1|a|G\nH|~@2 => a\n<#c1\n2|b|T|@5 => T\n<#fuzzy: G\n3|c||@6 => c\n<#xfuzzy: G\n"
       "4|d||~@7 => d\n<#\n"},
  };
  for (const auto& c : cases) {
    const std::vector<Entry> read = readEntries(c.form, "t", c.text);
    EXPECT_EQ(c.notes ? shownWithNotes(read) : shown(read), c.want);
  }
}

// Obsolete entries as the gettext tools and the carry-over write them: with
// flags, comments and a previous source; one that reads as no entry of ours
// (a plural, no id) is given as written, without the live entry beside it.
TEST(PoFile, ObsoleteEntriesReadAsEntries) {
  const Obsolete o = readPoObsolete(
      "t", "msgctxt \"1\"\nmsgid \"live\"\nmsgstr \"\"\n\n"
           "# note\n#, fuzzy\n#~| msgid \"was\"\n#~ msgctxt \"2\"\n#~ msgid \"\"\n#~ \"a\\n\"\n#~ \"b\"\n#~ msgstr \"B\"\n\n"
           "#~ msgid \"p\"\n#~ msgid_plural \"ps\"\n\n"
           "msgctxt \"3\"\nmsgid \"x\"\nmsgstr \"\"\n#~ msgid \"no id\"\r\n#~ msgstr \"\"\r\n");
  EXPECT_EQ(shownWithNotes(o.entries), "2|a\nb|B|~@1 => a\nb\n<was#note\n");
  EXPECT_EQ(o.unread, (std::vector<std::string>{"#~ msgid \"p\"\n#~ msgid_plural \"ps\"\n\n",
                                                "#~ msgid \"no id\"\n#~ msgstr \"\"\n\n"}));
  Entry e = entry(4, "s", "t", false);
  e.comment = "a\rb\r\nc";  // a CR in a comment line would end it for other tools
  EXPECT_EQ(poObsolete(e), "# a\n# b\n# c\n#~ msgctxt \"4\"\n#~ msgid \"s\"\n#~ msgstr \"t\"\n\n");
  // A translation's CR LF in a CSV field, which would read back as LF.
  EXPECT_EQ(csvRow(entry(4, "s", "a\r\nb\rc", false), false), "4,s,\"a<$0D>\nb\rc\",\r\n");
}

// Quoted or blank-padded column names still count. "msgidx" fails because a keyword needs a blank
// or quote after it, and a first row naming only id and source is neither CSV nor PO.
TEST(ExchangeFile, FormComesFromTheContent) {
  const struct {
    std::string text;
    std::optional<TextForm> form;
  } cases[] = {
      {"\xEF\xBB\xBF\"id\", source ,target\r\n", TextForm::kCsv},
      {"\n  \r\n# comment\n", TextForm::kPo},
      {"\xEF\xBB\xBFmsgid\t\"\"", TextForm::kPo},
      {"id,source\nmsgid \"\"", std::nullopt},
      {"msgidx", std::nullopt},
      {"\"id,source,target", std::nullopt},
      {std::string("\0\x01\x02\x03", 4), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(formOfText(c.text), c.form) << c.text;
}

struct Refusal {
  const char* name;
  TextForm form;
  std::string text;
  std::string message;
};
// gtest prints a parameter through PrintTo, so a failing case shows only its name.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"MissingColumn", TextForm::kCsv, "id,source\n1,a\n",
     "t:1: the first row needs the columns id, source and target\n"},
    {"BadId", TextForm::kCsv, "id,source,target\n1,a,\n\"x\ny\",b,\n",
     "t:3: cannot read this line\n"},
    {"OpenQuote", TextForm::kCsv, "id,source,target\n1,\"a,\n", "t:2: cannot read this line\n"},
    {"TextAfterQuote", TextForm::kCsv, "id,source,target\n1,\"a\"b,\n",
     "t:2: cannot read this line\n"},
    {"CsvIdTwice", TextForm::kCsv, "id,source,target\n1,a,\n2,b,\n1,c,\n", "t:4: 1 given twice\n"},
    {"PoIdTwice", TextForm::kPo,
     "msgctxt \"5\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"5\"\nmsgid \"b\"\nmsgstr \"\"\n",
     "t:5: 5 given twice\n"},
    {"Plural", TextForm::kPo, "\n#. x\nmsgctxt \"1\"\nmsgid \"a\"\nmsgid_plural \"b\"\n",
     "t:2: plural entries are not supported\n"},
    {"PluralForms", TextForm::kPo, "msgctxt \"1\"\nmsgid \"a\"\nmsgstr[0] \"b\"\n",
     "t:1: plural entries are not supported\n"},
    {"NoId", TextForm::kPo, "\n#: f:1\nmsgid \"a\"\nmsgstr \"\"\n",
     "t:2: this entry has no msgctxt with its element id\n"},
    {"IdNotANumber", TextForm::kPo, "msgctxt \"x1\"\nmsgid \"a\"\nmsgstr \"\"\n",
     "t:1: the msgctxt \"x1\" is no element id (a decimal number up to 2147483647)\n"},
    {"IdTooLarge", TextForm::kPo, "msgctxt \"2147483648\"\nmsgid \"a\"\nmsgstr \"\"\n",
     "t:1: the msgctxt \"2147483648\" is no element id (a decimal number up to 2147483647)\n"},
    {"HexEscapeWithoutDigits", TextForm::kPo, "msgid \"\\xg\"\n", "t:1: cannot read this line\n"},
    {"NotAnOctalDigit", TextForm::kPo, "msgid \"\\8\"\n", "t:1: cannot read this line\n"},
    {"NoMsgstr", TextForm::kPo, "\nmsgctxt \"1\"\nmsgid \"a\"\n\n", "t:2: cannot read this line\n"},
    {"Unterminated", TextForm::kPo, "msgctxt \"1\"\nmsgid \"a\nmsgstr \"\"\n",
     "t:2: cannot read this line\n"},
    {"TextAfterString", TextForm::kPo, "msgid \"a\" x\n", "t:1: cannot read this line\n"},
    {"UnknownEscape", TextForm::kPo, "msgid \"\\q\"\n", "t:1: cannot read this line\n"},
    {"StrayLine", TextForm::kPo, "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\"\nhello\n",
     "t:4: cannot read this line\n"},
    {"StrayString", TextForm::kPo, "\"a\"\n", "t:1: cannot read this line\n"},
};

class ExchangeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ExchangeRefusal, NamesFileAndLine) {
  const Refusal& c = GetParam();
  EXPECT_EQ(failureOf([&] { readEntries(c.form, "t", c.text); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike formOfText, a file of comments only is no PO here; text before the msgid makes a data
// file.
TEST(ExchangeFile, LooksLikeAPoOrCsvFileByItsFirstLines) {
  const struct {
    std::string head;
    TextForm form;
  } cases[] = {
      {"\xEF\xBB\xBF# comment\r\n\r\n#, fuzzy\nmsgctxt \"0\"\n", TextForm::kPo},
      {"msgid \"\"\nmsgstr \"\"\n", TextForm::kPo},
      {"msgidx \"a\"\n", TextForm::kDFile},
      {"Hello\r\n******xEnDx******\r\nmsgid \"a\"\n", TextForm::kDFile},
      {"\xEF\xBB\xBFid,source,target,bytes\r\n0,a,,1\r\n", TextForm::kCsv},
      {"target,note,id,source\n", TextForm::kCsv},
      {"id,source\ntarget\n", TextForm::kDFile},
      {"# only comments\n", TextForm::kDFile},
      {"", TextForm::kDFile},
  };
  for (const auto& c : cases) EXPECT_EQ(lookalikeForm(c.head), c.form) << c.head;
}

// Entry 1 is a guess with a translation and so counts as fuzzy, while entries 2 and 3 have none
// and count as untranslated; the 3 passes through.
TEST(ExchangeFile, SummaryCountsGuessesWithATranslationAsFuzzy) {
  const std::vector<Entry> entries = {entry(0, "s", "t", false), entry(1, "s", "t", true),
                                      entry(2, "s", "", true), entry(3, "s", "", false)};
  EXPECT_EQ(summaryLine(entries, 3), "1 translated, 2 untranslated, 1 fuzzy, 3 without an entry\n");
}

}  // namespace
}  // namespace dataport::exchange
