// planImport: the pieces of the output and where every record lands, for
// records that share bytes and records that do not.

#include "dataport/modes/import_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataport/job.h"
#include "dataport/test_support.h"

namespace dataport {
namespace {

using namespace testsupport;

/// "K0+2" for 2 kept bytes from 0, "E2+4>5" for the element whose old bytes
/// were 2..6 and whose text is 5 bytes long, "?" for any other piece (the
/// header lies in an HFILE here, and no position unit asks for fill).
std::string pieces(const ImportPlan& plan) {
  std::string s;
  for (const Piece& p : plan.pieces) {
    const std::string from = std::to_string(p.from) + "+";
    if (!s.empty()) s += ' ';
    if (p.kind == PieceKind::Kept) {
      s += "K" + from + std::to_string(p.length);
    } else if (p.kind == PieceKind::Element) {
      s += "E" + from + std::to_string(p.oldLength) + ">" + std::to_string(p.length);
    } else {
      s += "?";
    }
  }
  return s;
}

/// "r:pos/size" of every record the plan sets, by record number.
std::string values(const Job& job, const ImportPlan& plan) {
  std::vector<RecordUpdate> v = recordValues(job, plan);
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.record < b.record; });
  std::string s;
  for (const RecordUpdate& u : v) {
    if (!s.empty()) s += ' ';
    s += std::to_string(u.record) + ":" + std::to_string(u.pos) + "/" + std::to_string(u.size);
  }
  return s;
}

struct Case {
  const char* name;
  Bytes file;                 // the import file (its header lies in an HFILE)
  ElementList records;        // pos, size, record number
  std::vector<Bytes> texts;   // the edited elements
  std::string pieces, values; // what the plan holds
  std::int64_t posUnit = 1;   // -pu
};

TEST(ImportPlan, PiecesAndRecordsFollowTheBytesTheyHold) {
  const Case cases[] = {
      {"elements with gaps", "..AAAA..BBBB..", {{2, 4, 0}, {8, 4, 1}}, {"AAAAA", "BB"},
       "K0+2 E2+4>5 K6+2 E8+4>2 K12+2", "0:2/5 1:9/2"},
      {"twins, one edited", "AAAABB", {{0, 4, 0}, {0, 4, 1}, {4, 2, 2}}, {"AAAA", "A", "BB"},
       "E0+4>1 E4+2>2", "0:0/1 1:0/1 2:1/2"},
      {"held at a distance", "xxHELLOworld", {{0, 2, 0}, {2, 10, 1}, {7, 5, 2}},
       {"xxx", "HELLOworld", "world"}, "E0+2>3 E2+10>10", "0:0/3 1:3/10 2:8/5"},
      {"empty record inside, empty element at the end", "ABCD", {{0, 4, 0}, {2, 0, 1}, {4, 0, 2}},
       {"ABCD", "", ""}, "E0+4>4 E4+0>0", "0:0/4 1:2/0 2:4/0"},
      {"a record behind the edited ones holds one", "AABBCC", {{0, 2, 0}, {2, 2, 1}, {2, 4, 2}},
       {"AAA", "BB"}, "E0+2>3 E2+2>2 K4+2", "0:0/3 1:3/2 2:3/4"},
      {"fewer edited elements carry the rest", "AABBCC", {{0, 2, 0}, {2, 2, 1}, {4, 2, 2}},
       {"A"}, "E0+2>1 K2+4", "0:0/1 1:1/2 2:3/2"},
      // With position units each element starts on a unit boundary, and so
      // does the first record carried behind the last edited one: the fill
      // pieces hold no old bytes, and a record finds the piece that does.
      {"a carried record on a unit", "AAAABBBBCCCC", {{0, 4, 0}, {4, 4, 1}, {8, 4, 2}},
       {"AAAAA", "B"}, "? E0+4>5 ? E4+4>1 ? K8+4", "0:0/5 1:8/1 2:12/4", 4},
      {"and one of no bytes at the end", "AAAABBBBCCCC",
       {{0, 4, 0}, {4, 4, 1}, {8, 4, 2}, {12, 0, 3}}, {"AAAAA", "B"},
       "? E0+4>5 ? E4+4>1 ? K8+4", "0:0/5 1:8/1 2:12/4 3:16/0", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    writeFile("old.bin", c.file);
    writeFile("h.bin", Bytes(8 * c.records.size(), '\0'));
    Bytes dfile;
    for (const Bytes& t : c.texts) dfile += t + kDefaultSeparator;
    writeFile("edit.txt", dfile);
    Job job;
    job.mode = kImport;
    job.htype.decodeHtype("440");
    job.fields.posUnit = c.posUnit;
    job.ifile = "old.bin";
    job.iname = "edit.txt";
    job.hname = "h.bin";
    job.pmax = static_cast<std::int64_t>(c.file.size());
    ElementList records = c.records;
    std::sort(records.begin(), records.end());
    job.headerList = records;
    std::int64_t at = 0;
    for (const Bytes& t : c.texts) {
      job.elements.push_back({at, static_cast<std::int64_t>(t.size()), 0});
      at += static_cast<std::int64_t>(t.size());
    }
    ImportPlan plan;
    const auto o = capture([&] { plan = planImport(job); });
    ASSERT_EQ(o.failure, "");
    EXPECT_EQ(pieces(plan), c.pieces);
    EXPECT_EQ(values(job, plan), c.values);
  }
}

}  // namespace
}  // namespace dataport
