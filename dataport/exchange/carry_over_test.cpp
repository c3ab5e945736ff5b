/*
 * Runs carryOver on a table of cases and compares the new entries and the left-overs, both in a
 * compact text form, plus the summary line. Each case gives an earlier file, its obsolete entries
 * (none unless given) and a new export, and is named for the rule it exercises.
 */
#include "dataport/exchange/carry_over.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dataport::exchange {
namespace {

Entry entry(std::int32_t id, std::string source, std::string target = "", bool fuzzy = false) {
  Entry e;
  e.id = id;
  e.source = std::move(source);
  e.target = std::move(target);
  e.fuzzy = fuzzy;
  return e;
}

/// "ID:TARGET" of each entry, "~" for fuzzy, "<PREVIOUS" and "#COMMENT"
/// when there are, one per line.
std::string shown(const std::vector<Entry>& entries) {
  std::string s;
  for (const Entry& e : entries) {
    s += std::to_string(e.id) + ":" + e.target + (e.fuzzy ? "~" : "") +
         (e.previous.empty() ? "" : "<" + e.previous) + (e.comment.empty() ? "" : "#" + e.comment) + "\n";
  }
  return s;
}

struct Case {
  const char* name;
  std::vector<Entry> earlier, fresh;
  std::string carried, leftOver, summary;
  std::vector<Entry> obsolete = {};
};
// Lets gtest print a failing case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// In the disagreeing case, the ids 1, 4, 6 and 7 lie 2, 1, 3 and 4 away from new id 3, so id 4's
// "V" wins; "B" gets one line for ids 1 and 7, and all three others are left over. In the last
// case, new 1 "x" takes obsolete 1's "x-old" before earlier 0's "X" of the same text. Obsolete 0
// "x" is dropped because earlier 0 "x" is left over, and 0 "b" gets nothing because "x" is a new
// source.
const Case kCases[] = {
    {"AgreeingDuplicatesAreNoGuess",
     {entry(1, "q", "B"), entry(4, "q", "B"), entry(5, "gone", "G")}, {entry(9, "q")},
     "9:B\n", "5:G\n", "0 carried over, 1 carried over by text (ids moved), 0 marked fuzzy, 0 untranslated, 1 obsolete\n"},
    {"DisagreeingDuplicatesTakeTheNearestId",
     {entry(1, "q", "B"), entry(4, "q", "V"), entry(6, "q", "W"), entry(7, "q", "B")}, {entry(3, "q")},
     "3:V~#also translated as \"B\" (ids 1, 7)\nalso translated as \"W\" (id 6)\n", "1:B\n6:W\n7:B\n",
     "0 carried over, 0 carried over by text (ids moved), 1 marked fuzzy, 0 untranslated, 3 obsolete\n"},
    {"NearestIdTieTakesTheLowerId",
     {entry(3, "q", "V\n"), entry(1, "q", "B")}, {entry(2, "q")},
     "2:B~#also translated as \"V\\n\" (id 3)\n", "3:V\n\n",
     "0 carried over, 0 carried over by text (ids moved), 1 marked fuzzy, 0 untranslated, 1 obsolete\n"},
    {"FuzzyTranslationsAreNotTakenByText",
     {entry(1, "q", "G", true)}, {entry(2, "q")},
     "2:\n", "1:G~\n", "0 carried over, 0 carried over by text (ids moved), 0 marked fuzzy, 1 untranslated, 1 obsolete\n"},
    {"MovedSourceIsNoGuessForItsOldId",
     {entry(0, "a", "A"), entry(1, "x", "")}, {entry(0, "b"), entry(1, "a")},
     "0:\n1:A\n", "", "0 carried over, 1 carried over by text (ids moved), 0 marked fuzzy, 1 untranslated, 0 obsolete\n"},
    {"UntranslatedSameIdLooksByText",
     {entry(0, "q", ""), entry(1, "q", "B")}, {entry(0, "q"), entry(1, "q")},
     "0:B\n1:B\n", "", "1 carried over, 1 carried over by text (ids moved), 0 marked fuzzy, 0 untranslated, 0 obsolete\n"},
    // An obsolete string that comes back takes its translation before any
    // string of the same text; the other obsolete ones stay, but not twice.
    {"ObsoleteStringComesBackOrStays",
     {entry(0, "x", "X")}, {entry(0, "b"), entry(1, "x"), entry(2, "back")},
     "0:\n1:x-old\n2:Back~\n", "0:X\n2:O\n7:gone\n",
     "1 carried over, 0 carried over by text (ids moved), 1 marked fuzzy, 1 untranslated, 3 obsolete\n",
     {entry(1, "x", "x-old"), entry(2, "other", "O"), entry(2, "back", "Back", true),
      entry(0, "x", "X-older"), entry(7, "gone", "gone"), entry(0, "b", "")}},
};

class Carry : public testing::TestWithParam<Case> {};

TEST_P(Carry, TranslationsGoWhereTheRulesSayAndTheRestIsLeftOver) {
  const Case& c = GetParam();
  // A copy, because carryOver writes into the new entries and the table is const.
  std::vector<Entry> fresh = c.fresh;
  const Carried carried = carryOver(fresh, c.earlier, c.obsolete);
  EXPECT_EQ(shown(fresh), c.carried);
  EXPECT_EQ(shown(carried.leftOver), c.leftOver);
  EXPECT_EQ(carrySummary(carried.counts), c.summary);
}

// The test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Exchange, Carry, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dataport::exchange
