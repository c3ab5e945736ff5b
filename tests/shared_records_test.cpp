// Header records that share bytes: twins (same position and size), records
// inside another element, and records that overlap. An unedited split and
// import gives the data file back for every such layout; edits follow the
// shared bytes; what cannot be rebuilt is refused with every file as it was.

#include <gtest/gtest.h>

#include <utility>

#include "tests/e2e_support.h"
#include "tests/rebuild_files.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using rebuild::dfile;
using rebuild::with;

using Records = std::vector<std::pair<std::int64_t, std::int64_t>>;  // offset in body, size

// Where build puts the header: in front of the body, cut into it, behind it, or in a separate
// HFILE.
enum class Place { Front, Between, Behind, Hfile };

/// A 4440 data file: `body` with the header in front of it, cut into it at
/// `cut`, behind it, or in hdr.bin; records give offsets into the body.
struct Built {
  Bytes data, hfile;
  std::vector<std::string> opts;
};
Built build(Place place, const Bytes& body, const Records& recs, std::size_t cut) {
  // The header is a 4-byte count, then a 4-byte position and a 4-byte size for each record. For 3
  // records that is 4 + 8 * 3 = 28 bytes.
  const std::int64_t hsize = 4 + 8 * static_cast<std::int64_t>(recs.size());
  // Maps a body offset to a file position. Front adds hsize to all offsets. Between adds it only
  // from cut on (with 3 records and cut 5, offset 0 stays 0 and offset 5 becomes 33). Behind and
  // Hfile leave offsets as they are.
  auto at = [&](std::int64_t off) -> std::int64_t {
    if (place == Place::Front) return hsize + off;
    if (place == Place::Between) return off < static_cast<std::int64_t>(cut) ? off : off + hsize;
    return off;
  };
  Bytes header = e2e::le(recs.size(), 4);
  for (const auto& [off, size] : recs) {
    header += e2e::le(static_cast<std::uint64_t>(at(off)), 4) + e2e::le(size, 4);
  }
  switch (place) {
    case Place::Front:
      return {header + body, "", {}};
    case Place::Between:
      // -hb tells the run where the header starts; Behind uses the body size for it.
      return {body.substr(0, cut) + header + body.substr(cut), "", {"-hb", std::to_string(cut)}};
    case Place::Behind:
      return {body + header, "", {"-hb", std::to_string(body.size())}};
    case Place::Hfile:
      return {body, header, {"-h", "hdr.bin"}};
  }
  // Reached only if place holds none of the four values.
  return {};
}

void writeBuilt(const Scratch& s, const Built& b) {
  s.write("data.bin", b.data);
  // hdr.bin is written only for the Hfile placement, the one with a header outside data.bin.
  if (!b.hfile.empty()) s.write("hdr.bin", b.hfile);
}

/// Writes data.bin, `body` with `recs` behind a header in front, and the
/// DFile of `edited` as edit.txt; returns the words that import it.
std::vector<std::string> editedImport(const Scratch& s, const Bytes& body, const Records& recs,
                                      const std::vector<Bytes>& edited,
                                      const std::vector<std::string>& opts = {}) {
  // Edits are tested with the header in front only.
  writeBuilt(s, build(Place::Front, body, recs, 0));
  s.write("edit.txt", dfile(edited));
  return with({"-i", "data.bin", "4440", "edit.txt", "new.bin"}, opts);
}

TEST(SharedRecords, UneditedSplitAndImportGiveTheDataFileBack) {
  struct Layout {
    const char* name;
    Bytes body;
    Records recs;
    std::size_t cut;  // where "between" puts the header
    std::vector<std::string> opts;
  };
  const Layout layouts[] = {
      {"twins", "HELLOworld", {{0, 5}, {0, 5}, {5, 5}}, 5, {}},
      {"twins -rd", "HELLOworld", {{0, 5}, {0, 5}, {5, 5}}, 5, {"-rd"}},
      {"nested", "HELLOworld!", {{0, 11}, {5, 5}, {11, 0}}, 11, {}},
      {"nested -rd", "HELLOworld!", {{0, 11}, {0, 5}, {5, 6}}, 11, {"-rd"}},
      {"zero size inside", "ABCDEFGH", {{0, 4}, {6, 0}, {4, 4}, {8, 0}}, 4, {}},
      {"later record holds an earlier one", "xyHELLOabc", {{2, 5}, {0, 10}}, 10, {}},
  };
  const Place places[] = {Place::Front, Place::Between, Place::Behind, Place::Hfile};
  // Each layout runs in every placement, plain, with numbered files and with a table: 6 × 4 × 3 =
  // 72 round trips.
  const std::vector<std::vector<std::string>> runs = {{}, {"-f"}, {"-t", "t.tbl"}};
  for (const Layout& l : layouts) {
    for (Place place : places) {
      for (const auto& run : runs) {
        SCOPED_TRACE(std::string(l.name) + " place " + std::to_string(static_cast<int>(place)) +
                     (run.empty() ? "" : " " + run[0]));
        Scratch s;
        const Built b = build(place, l.body, l.recs, l.cut);
        writeBuilt(s, b);
        s.write("t.tbl", "H=h\r\nw=W\r\n");
        // Options from the placement, the layout and the run are joined in that order.
        const auto opts = with(with(b.opts, l.opts), run);
        auto split = s.dataport(with({"4440", "data.bin", "text"}, opts));
        ASSERT_EQ(split.status, 0) << split.err;
        // The import also names a header output, new.hdr, which is compared only when the header
        // came from an HFILE.
        auto r = s.dataport(with({"-i", "data.bin", "4440", "text", "new.bin", "new.hdr"}, opts));
        ASSERT_EQ(r.status, 0) << r.err;
        // A successful run may still print notices, but none of them may be an error.
        EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
        EXPECT_EQ(s.read("new.bin"), b.data);
        if (place == Place::Hfile) {
          EXPECT_EQ(s.read("new.hdr"), b.hfile);
        }
      }
    }
  }
}

TEST(SharedRecords, EditsFollowTheSharedBytes) {
  struct Case {
    const char* name;
    Bytes body;
    Records recs;
    std::vector<std::string> opts;
    std::vector<Bytes> edited;  // the DFile after editing
    Bytes body2;                // the new body
    Records recs2;              // the records it must hold
    const char* err;
  };
  const Case cases[] = {
      {"one twin edited", "HELLOworld", {{0, 5}, {0, 5}, {5, 5}}, {},
       {"HELLO", "HELLO THERE", "world"}, "HELLO THEREworld", {{0, 11}, {0, 11}, {11, 5}}, ""},
      {"twins edited alike", "HELLOworld", {{0, 5}, {0, 5}, {5, 5}}, {},
       {"Hi", "Hi", "world"}, "Hiworld", {{0, 2}, {0, 2}, {2, 5}}, ""},
      {"twin with -rd", "HELLOworld", {{0, 5}, {5, 5}, {0, 5}}, {"-rd"},
       {"HELLO THERE", "world"}, "HELLO THEREworld", {{0, 11}, {11, 5}, {0, 11}}, ""},
      {"outer edited, inner at its start", "HELLOworld!", {{0, 11}, {0, 5}}, {},
       {"HELLOworld! and more", "HELLO"}, "HELLOworld! and more", {{0, 20}, {0, 5}}, ""},
      {"outer edited, inner behind its start", "xxHELLOworld!", {{0, 2}, {2, 11}, {7, 5}}, {},
       {"xyz", "HELLOworld!!", "world"}, "xyzHELLOworld!!", {{0, 3}, {3, 12}, {8, 5}},
       "element 2 lies inside element 1, which changed length: check its position\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    auto r = s.dataport(editedImport(s, c.body, c.recs, c.edited, c.opts));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    // The expected file is built the same way, from the new body and records.
    EXPECT_EQ(s.read("new.bin"), build(Place::Front, c.body2, c.recs2, 0).data);
  }
}

// Sizes only: an element of no bytes stands at the start of the next one
// and holds nothing of it; the first edited, the others stay.
TEST(SharedRecords, SizesOnlyElementOfNoBytesIsNoneOfTheNext) {
  Scratch s;
  // A count of 3, then sizes 0, 5 and 3, then the 8 body bytes. The edit gives element 0 two bytes
  // in front of hello, and only its size word changes.
  s.write("data.bin", e2e::le(3, 4) + e2e::le(0, 4) + e2e::le(5, 4) + e2e::le(3, 4) + "helloabc");
  s.write("edit.txt", dfile({"XY"}));
  auto r = s.dataport({"40040", "edit.txt", "-i", "data.bin", "new.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("new.bin"),
            e2e::le(3, 4) + e2e::le(2, 4) + e2e::le(5, 4) + e2e::le(3, 4) + "XYhelloabc");
}

TEST(SharedRecords, WhatCannotBeRebuiltIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    Bytes body;
    Records recs;
    std::vector<Bytes> edited;
    std::string err;
  };
  const Case cases[] = {
      {"twins edited differently", "HELLOworld", {{0, 5}, {0, 5}, {0, 5}, {5, 5}},
       {"HELLO", "Hi", "Ho", "world"},
       "Error: elements 1 and 2 share their bytes but were edited differently\n"},
      {"inner element edited", "HELLOworld!", {{0, 11}, {5, 5}}, {"HELLOworld!", "WORLD"},
       "Error: element 1 lies inside element 0 but was edited\n"},
      {"overlap", "ABCDEFGHI", {{0, 6}, {3, 6}}, {"ABCDEF", "DEFGHI"},
       "Error: elements 0 and 1 overlap\n"},
      {"runs past the end", "ABCDE", {{0, 2}, {2, 10}}, {"AB", "CDE"},
       "Error: element 1 (position 22, 10 bytes) runs past the end of data.bin (25 bytes)\n"
       "data.bin: if records past the end hold no bytes (as an ELF .bss does), add -nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    // new.bin already exists with its own bytes, so the refusal has to leave them untouched.
    s.write("new.bin", "old");
    e2e::expectRefused(s, editedImport(s, c.body, c.recs, c.edited), c.err);
  }
}

TEST(SplitBounds, RecordsBeyondTheEndAreLeftOutAndOnesRunningPastItRefused) {
  Scratch s;
  // -hc 2 reads two records: (16, 3) and (40, 2), in a 24-byte file.
  const Bytes data = e2e::le(16, 4) + e2e::le(3, 4) + e2e::le(40, 4) + e2e::le(2, 4) + "ABCDEFGH";
  s.write("data.bin", data);
  auto r = s.dataport({"440", "data.bin", "out", "-hc", "2", "-max", "100"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Record 1 starts past the end and is left out with a notice; record 0 gives ABC.
  EXPECT_EQ(r.err, "record 1 at 40 lies beyond the end of data.bin: left out\n");
  EXPECT_EQ(s.read("out"), dfile({"ABC"}));

  // Now record 1 starts inside the file but ends at 18 + 9 = 27, past its 24 bytes, and is refused
  // instead of left out.
  s.write("data.bin", e2e::le(16, 4) + e2e::le(3, 4) + e2e::le(18, 4) + e2e::le(9, 4) + "ABCDEFGH");
  e2e::expectRefused(s, {"440", "data.bin", "out2", "-hc", "2", "-f"},
                     "Error: element 1 (position 18, 9 bytes) runs past the end of data.bin (24 "
                     "bytes)\n"
                     "data.bin: if records past the end hold no bytes (as an ELF .bss does), add -nb\n");
}

}  // namespace
