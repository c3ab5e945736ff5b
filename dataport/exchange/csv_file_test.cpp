/*
 * Checks that CSV rows written by csvHead and csvRow read back, and how the reader takes columns,
 * line ends and blank rows. It also checks that readEntries refuses bad CSV and PO text with the
 * file name and line, and how the summary line counts entries.
 */
#include "dataport/exchange/csv_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dataport/exchange/exchange_file.h"
#include "dataport/failure.h"

namespace dataport::exchange {
namespace {

// Reads under the name "t.csv" for either form and returns the failure text, or "" when the text
// reads.
std::string failureOf(TextForm form, const std::string& text) {
  try {
    readEntries(form, "t.csv", text);
  } catch (const Failure& f) {
    return f.text;
  }
  return "";
}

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
  const Entry a = entry(0, "plain", "", false, 5);
  const Entry b = entry(1, "a,b \"c\"\nd", "", false, 9);
  const std::string text = csvHead() + csvRow(a) + csvRow(b);
  // b's source holds a comma, quotes and an LF, so it is quoted with its quotes doubled; the LF
  // stays inside the quotes.
  EXPECT_EQ(text, "\xEF\xBB\xBFid,source,target,bytes\r\n0,plain,,5\r\n1,\"a,b \"\"c\"\"\nd\",,9\r\n");
  const std::vector<Entry> got = readCsv("t.csv", text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].source, b.source);
  EXPECT_EQ(got[1].line, 3);
}

TEST(CsvFile, ReadsColumnsByNameWithoutBomAndWithLf) {
  // The columns come in another order, with no byte order mark and LF line ends. The empty line
  // and ",,," are skipped, and " 2 " reads as id 2.
  const std::string text =
      "note,target,source,id\n"
      "x,\"T\r\nU\",S,4\n"
      "\n"
      ",,,\n"
      "\"multi\nline\",,src, 2 \n";
  const std::vector<Entry> got = readCsv("t.csv", text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 4);
  EXPECT_EQ(got[0].target, "T\nU");
  EXPECT_EQ(got[0].source, "S");
  EXPECT_EQ(got[0].chosen(), "T\nU");
  EXPECT_EQ(got[1].id, 2);
  EXPECT_EQ(got[1].line, 6);
  EXPECT_EQ(got[1].chosen(), "src");
}

struct Refusal {
  const char* name;
  TextForm form;
  std::string text;
  std::string message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }


const Refusal kRefusals[] = {
    {"MissingColumn", TextForm::kCsv, "id,source\n1,a\n",
     "t.csv:1: the first row needs the columns id, source and target\n"},
    {"BadId", TextForm::kCsv, "id,source,target\n1,a,\n\"x\ny\",b,\n", "t.csv:3: cannot read this line\n"},
    {"OpenQuote", TextForm::kCsv, "id,source,target\n1,\"a,\n", "t.csv:2: cannot read this line\n"},
    {"TextAfterQuote", TextForm::kCsv, "id,source,target\n1,\"a\"b,\n", "t.csv:2: cannot read this line\n"},
    {"CsvIdTwice", TextForm::kCsv, "id,source,target\n1,a,\n2,b,\n1,c,\n", "t.csv:4: 1 given twice\n"},
    {"PoIdTwice", TextForm::kPo,
     "msgctxt \"5\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"5\"\nmsgid \"b\"\nmsgstr \"\"\n",
     "t.csv:5: 5 given twice\n"},
};

class ExchangeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ExchangeRefusal, NamesFileAndLine) {
  EXPECT_EQ(failureOf(GetParam().form, GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Csv, ExchangeRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangeFile, SummaryCountsGuessesWithATranslationAsFuzzy) {
  const std::vector<Entry> entries = {entry(0, "s", "t", false), entry(1, "s", "t", true),
                                      entry(2, "s", "", true), entry(3, "s", "", false)};
  // The fuzzy entry with no translation counts as untranslated.
  EXPECT_EQ(summaryLine(entries), "1 translated, 2 untranslated, 1 fuzzy\n");
}

}  // namespace
}  // namespace dataport::exchange
