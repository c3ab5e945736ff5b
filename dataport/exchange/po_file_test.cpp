/*
 * Checks readPo alone: a round trip of poEntry after poHead, a file as other tools write it, and
 * the full Failure text of each refused input.
 */
#include "dataport/exchange/po_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dataport/failure.h"

namespace dataport::exchange {
namespace {

// Gives "" when the text reads without a Failure, so a case that is not refused fails against its
// non-empty message.
std::string failureOf(const std::string& text) {
  try {
    readPo("t.po", text);
  } catch (const Failure& f) {
    return f.text;
  }
  return "";
}

TEST(PoFile, EntryRoundTripsThroughTheReader) {
  Entry e;
  e.id = 7;
  e.source = "two\nlines \"quoted\" \\ and\ttab\n";
  e.bytes = 12;
  e.place = "data.bin:4096";
  const std::string text = poHead("data.bin") + poEntry(e);
  EXPECT_NE(text.find("#. 12 bytes\n#: data.bin:4096\nmsgctxt \"7\"\nmsgid \"\"\n\"two\\n\"\n"),
            std::string::npos);
  const std::vector<Entry> got = readPo("t.po", text);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, 7);
  EXPECT_EQ(got[0].source, e.source);
  EXPECT_EQ(got[0].target, "");
  // poHead's ten lines and one blank line put the entry's first line, its "#." comment, at 12.
  EXPECT_EQ(got[0].line, 12);
}

TEST(PoFile, ReadsWhatToolsWrite) {
  const std::string text =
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
      "msgstr \"x\"\n";
  const std::vector<Entry> got = readPo("t.po", text);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 3);
  EXPECT_EQ(got[0].source, "ab");
  // "\x41" and "\101" are both 0x41, "A"; the quoted line after msgstr continues the msgstr.
  EXPECT_EQ(got[0].target, "AA\a'?");
  EXPECT_TRUE(got[0].fuzzy);
  EXPECT_EQ(got[0].line, 1);
  EXPECT_EQ(got[1].id, 0);
  EXPECT_EQ(got[1].source, "");
  EXPECT_FALSE(got[1].fuzzy);
  EXPECT_EQ(got[1].chosen(), "x");
}

struct Refusal {
  const char* name;
  std::string text;
  std::string message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }


const Refusal kRefusals[] = {
    {"Plural", "\n#. x\nmsgctxt \"1\"\nmsgid \"a\"\nmsgid_plural \"b\"\n",
     "t.po:2: plural entries are not supported\n"},
    {"PluralForms", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr[0] \"b\"\n",
     "t.po:1: plural entries are not supported\n"},
    {"NoId", "msgid \"a\"\nmsgstr \"\"\n", "t.po:1: cannot read this line\n"},
    {"IdNotANumber", "msgctxt \"x1\"\nmsgid \"a\"\nmsgstr \"\"\n", "t.po:1: cannot read this line\n"},
    {"NoMsgstr", "\nmsgctxt \"1\"\nmsgid \"a\"\n\n", "t.po:2: cannot read this line\n"},
    {"Unterminated", "msgctxt \"1\"\nmsgid \"a\nmsgstr \"\"\n", "t.po:2: cannot read this line\n"},
    {"TextAfterString", "msgid \"a\" x\n", "t.po:1: cannot read this line\n"},
    {"UnknownEscape", "msgid \"\\q\"\n", "t.po:1: cannot read this line\n"},
    {"StrayLine", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\"\nhello\n", "t.po:4: cannot read this line\n"},
    {"StrayString", "\"a\"\n", "t.po:1: cannot read this line\n"},
};

class PoRefusal : public testing::TestWithParam<Refusal> {};

// Compares the whole Failure text: file name, line and message.
TEST_P(PoRefusal, NamesFileAndLine) { EXPECT_EQ(failureOf(GetParam().text), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(Po, PoRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dataport::exchange
