// The record layouts of -sp, -rl, -hcl, -pe and -nb, alone and together
// with the byte order, units, -sa, a header that the data file locates, an
// HFILE and record groups. Each row's data file is made by a writer of the
// layout of its own (below), not by dataport: split must read it, an
// unedited import must give it back, an import of one longer and one shorter
// element must give exactly the file that writer makes for the new texts,
// and join must write the layout with zero leads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::Scratch;
using testing::HasSubstr;

enum class Where { kFront, kLocated, kHfile };

struct Row {
  const char* name;
  int f[8];  ///< csize cskip psize pskip ssize sskip gcount gskip
  int lead;
  bool sp, hcl, pe, be, nb;
  int pu, su, shift;
  Where where;
  bool hc;  ///< the count comes from -hc
  const char* layoutLine;  ///< the split trace's added line ("" none)
};

std::int64_t esize(const Row& r) { return r.lead + r.f[2] + r.f[3] + r.f[4] + r.f[5]; }

Bytes field(const Row& r, std::uint64_t v, int width) {
  Bytes b = e2e::le(v, width);
  return r.be ? Bytes(b.rbegin(), b.rend()) : b;
}

std::int64_t align(std::int64_t at, int unit) { return (at + unit - 1) / unit * unit; }

struct Built {
  Bytes data, hfile;
  std::int64_t nbAt = 0;  ///< where the record of no bytes starts
};

/// The data file (and HFILE) of `texts` in the row's layout: the header,
/// then each text at its position unit (fill in front where needed),
/// followed by four gap bytes "~~~~" when `gaps`. With `marks` the bytes
/// no field holds are marked (leads 'a', 'b', ..., skips 'P', 'S', 'G'),
/// else zero, as join writes them. With `nb` one more record, second in the
/// header, starts at the end of the second text and runs 64 KiB past the end
/// of the file.
Built build(const Row& r, const std::vector<Bytes>& texts, bool gaps, bool nb, bool marks) {
  const std::int64_t n = static_cast<std::int64_t>(texts.size()) + (nb ? 1 : 0);
  const std::int64_t count = r.hcl ? n * esize(r) : n;
  const std::int64_t prelude = r.where == Where::kLocated ? 16 : 0;
  const std::int64_t headerLength =
      r.f[0] + r.f[1] + n * esize(r) + (r.f[6] > 0 ? n / r.f[6] * r.f[7] : 0);
  std::int64_t at = r.where == Where::kHfile ? 0 : prelude + headerLength;
  const std::int64_t start = at;
  Bytes body;
  std::vector<std::int64_t> pos;
  for (const Bytes& t : texts) {
    at = start + static_cast<std::int64_t>(body.size());
    const std::int64_t p = align(at, r.pu);
    body += Bytes(static_cast<std::size_t>(p - at), '\0') + t + (gaps ? "~~~~" : "");
    pos.push_back(p);
  }
  struct Rec {
    std::int64_t pos, size;
  };
  std::vector<Rec> recs;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    recs.push_back({pos[k], static_cast<std::int64_t>(texts[k].size())});
  }
  if (nb) recs.insert(recs.begin() + 1, Rec{pos[1] + std::ssize(texts[1]), 65536});

  Bytes header = r.f[0] > 0 ? field(r, count, r.f[0]) : "";
  header += Bytes(static_cast<std::size_t>(r.f[1]), '\0');
  const auto mark = [&](int n, char c) { return Bytes(static_cast<std::size_t>(n), marks ? c : '\0'); };
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const Bytes p = field(r, recs[k].pos / r.pu, r.f[2]) + mark(r.f[3], 'P');
    const std::uint64_t sizeValue =
        r.pe ? (recs[k].pos + recs[k].size) / r.pu : (recs[k].size - r.shift) / r.su;
    const Bytes s = field(r, sizeValue, r.f[4]) + mark(r.f[5], 'S');
    header += mark(r.lead, static_cast<char>('a' + k));
    header += r.sp ? s + p : p + s;
    if (r.f[6] > 0 && (k + 1) % r.f[6] == 0) header += mark(r.f[7], 'G');
  }
  Built b;
  b.nbAt = recs.size() > 1 ? recs[1].pos : 0;
  if (r.where == Where::kLocated) {
    b.data = "LOC!" + field(r, 16, 4) + field(r, count, 4) + "PREL";
  }
  if (r.where == Where::kHfile) {
    b.hfile = header;
  } else {
    b.data += header;
  }
  b.data += body;
  return b;
}

/// The option words of the row's layout; `join` leaves out what join has
/// no use for (the fields the data file locates the header by, -hc).
std::vector<std::string> options(const Row& r, std::int64_t records, bool join) {
  std::vector<std::string> o;
  if (r.sp) o.push_back("-sp");
  if (r.lead > 0) o.insert(o.end(), {"-rl", std::to_string(r.lead)});
  if (r.hcl) o.push_back("-hcl");
  if (r.pe) o.push_back("-pe");
  if (r.nb) o.push_back("-nb");
  if (r.be) o.push_back("-be");
  if (r.pu > 1) o.insert(o.end(), {"-pu", std::to_string(r.pu)});
  if (r.su > 1) o.insert(o.end(), {"-su", std::to_string(r.su)});
  if (r.shift != 0) o.insert(o.end(), {"-sa", std::to_string(r.shift)});
  if (r.where == Where::kHfile) o.insert(o.end(), {"-h", "h.bin"});
  if (join) return o;
  if (r.where == Where::kLocated) o.insert(o.end(), {"-hp", "4:4", "-hcp", "8:4"});
  if (r.hc) o.insert(o.end(), {"-hc", std::to_string(r.hcl ? records * esize(r) : records)});
  return o;
}

std::string htypeWord(const Row& r) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string w;
  for (int i = 0; i < (r.f[6] > 0 ? 8 : 6); ++i) w += digits[r.f[i]];
  return w;
}

std::vector<std::string> args(const Row& r, std::vector<std::string> words,
                              const std::vector<std::string>& opts) {
  words.insert(words.begin(), htypeWord(r));
  words.insert(words.end(), opts.begin(), opts.end());
  return words;
}

const std::vector<Bytes> kTexts = {"alphaXYZ", "bravo!!!1234", "char"};

/// The texts an import writes for `edited`: padded with NULs to whole
/// units where the size (or, with -pe, the end) counts units.
std::vector<Bytes> padded(const Row& r, std::vector<Bytes> edited) {
  const int unit = r.pe ? r.pu : r.su;
  for (Bytes& t : edited) t.resize(static_cast<std::size_t>(align(std::ssize(t), unit)), '\0');
  return edited;
}

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class RecordLayout : public testing::TestWithParam<Row> {};

TEST_P(RecordLayout, SplitImportAndJoinAgreeWithTheLayout) {
  const Row& r = GetParam();
  Scratch s;
  const std::int64_t records = 3 + (r.nb ? 1 : 0);
  const Built old = build(r, kTexts, true, r.nb, true);
  s.write("data.bin", old.data);
  if (r.where == Where::kHfile) s.write("h.bin", old.hfile);
  const std::vector<std::string> opts = options(r, records, false);

  auto split = s.dataport(args(r, {"data.bin", "el", "-f"}, opts));
  ASSERT_EQ(split.status, 0) << split.err;
  for (std::size_t k = 0; k < kTexts.size(); ++k) {
    EXPECT_EQ(s.read("el.00" + std::to_string(k)), kTexts[k]) << k;
  }
  EXPECT_FALSE(s.exists("el.003"));
  const std::string line = *r.layoutLine ? "\nlayout: " + std::string(r.layoutLine) + "\n" : "";
  if (line.empty()) {
    EXPECT_THAT(split.out, testing::Not(HasSubstr("layout:")));
  } else {
    EXPECT_THAT(split.out, HasSubstr(line));
  }
  if (r.nb) {
    EXPECT_EQ(split.err, "record 1 at " + std::to_string(old.nbAt) +
                             " runs past the end of data.bin (65536 bytes): left out\n");
  }

  // Unedited: the same bytes.
  auto same = s.dataport(args(r, {"el", "-f", "-i", "data.bin", "same.bin", "same.hdr"}, opts));
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(s.read("same.bin"), old.data);
  if (r.where == Where::kHfile) {
    EXPECT_EQ(s.read("same.hdr"), old.hfile);
  }

  // One element longer, one shorter: every field, lead, gap and count as
  // the layout's own writer puts them for the new texts.
  const std::vector<Bytes> edited = {"alphaXYZ++", "bravo", "char"};
  s.write("el.000", edited[0]);
  s.write("el.001", edited[1]);
  auto imp = s.dataport(args(r, {"el", "-f", "-i", "data.bin", "new.bin", "new.hdr"}, opts));
  ASSERT_EQ(imp.status, 0) << imp.err;
  const Built want = build(r, padded(r, edited), true, r.nb, true);
  EXPECT_EQ(s.read("new.bin"), want.data);
  if (r.where == Where::kHfile) {
    EXPECT_EQ(s.read("new.hdr"), want.hfile);
  }

  // Join: the header of the layout with zero leads, the elements back to back.
  auto join = s.dataport(args(r, {"el", "-f", "-j", "j.bin", "j.hdr"}, options(r, 3, true)));
  ASSERT_EQ(join.status, 0) << join.err;
  Row plain = r;
  if (plain.where == Where::kLocated) plain.where = Where::kFront;
  const Built joined = build(plain, padded(r, edited), false, false, false);
  EXPECT_EQ(s.read("j.bin"), joined.data);
  if (r.where == Where::kHfile) {
    EXPECT_EQ(s.read("j.hdr"), joined.hfile);
  }
}

using W = Where;
// name, {csize cskip psize pskip ssize sskip gcount gskip}, lead, sp, hcl,
// pe, be, nb, pu, su, shift, where, hc, layout line
const Row kRows[] = {
    {"Plain", {4, 0, 4, 0, 4, 0, 0, 0}, 0, false, false, false, false, false, 1, 1, 0, W::kFront, false, ""},
    {"SizeFirst", {0, 0, 4, 0, 4, 0, 0, 0}, 0, true, false, false, false, false, 1, 1, 0, W::kFront, false, "size first"},
    {"LeadAndShift", {4, 0, 4, 1, 4, 2, 0, 0}, 3, false, false, false, false, false, 1, 1, 1, W::kFront, false, "lead 3"},
    {"LeadSizeFirstBigEndian", {2, 1, 4, 0, 3, 0, 0, 0}, 5, true, false, false, true, false, 1, 1, 0, W::kFront, false, "size first, lead 5"},
    {"CountInBytes", {4, 0, 4, 0, 4, 0, 0, 0}, 0, false, true, false, false, false, 1, 1, 0, W::kFront, false, "count in bytes"},
    {"CountInBytesFromHc", {0, 0, 4, 0, 4, 0, 0, 0}, 0, true, true, false, false, false, 1, 2, 0, W::kFront, true, "size first, count in bytes"},
    {"EndPositions", {0, 0, 4, 2, 4, 0, 0, 0}, 0, false, false, true, true, false, 1, 1, 0, W::kFront, false, "end positions"},
    {"EndPositionsInUnits", {4, 0, 2, 0, 2, 0, 0, 0}, 0, false, false, true, false, false, 4, 1, 0, W::kFront, false, "end positions"},
    {"AllLocated", {0, 0, 4, 0, 4, 1, 0, 0}, 2, true, true, true, false, false, 1, 1, 0, W::kLocated, false, "size first, lead 2, count in bytes, end positions"},
    {"LocatedBigEndian", {0, 0, 4, 0, 4, 0, 0, 0}, 8, false, false, false, true, false, 1, 1, 0, W::kLocated, false, "lead 8"},
    {"Hfile", {4, 0, 4, 0, 4, 0, 0, 0}, 4, true, false, false, false, false, 1, 1, 0, W::kHfile, false, "size first, lead 4"},
    {"HfileEndPositions", {0, 0, 4, 0, 4, 0, 0, 0}, 1, true, true, true, false, false, 1, 1, 0, W::kHfile, true, "size first, lead 1, count in bytes, end positions"},
    {"Groups", {2, 0, 4, 0, 4, 0, 2, 2}, 1, true, false, false, false, false, 1, 1, 0, W::kFront, false, "size first, lead 1"},
    {"NoBytes", {4, 0, 4, 0, 4, 0, 0, 0}, 0, false, false, false, false, true, 1, 1, 0, W::kFront, false, ""},
    {"NoBytesEndPositions", {0, 0, 4, 0, 4, 0, 0, 0}, 2, true, false, true, false, true, 4, 1, 0, W::kFront, false, "size first, lead 2, end positions"},
    {"NoBytesLocatedCountInBytes", {0, 0, 4, 0, 4, 0, 0, 0}, 3, false, true, false, true, true, 1, 1, 0, W::kLocated, false, "lead 3, count in bytes"},
};

INSTANTIATE_TEST_SUITE_P(Rows, RecordLayout, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) { return i.param.name; });

// Refusals: each leaves every file as it was.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class LayoutRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(LayoutRefusal, LeavesEveryFile) {
  Scratch s;
  // A count field that says 10, then two 440 records: 12 bytes at 20, and
  // 12 bytes at 40 that run past the end of the 48-byte file.
  s.write("d.bin", e2e::le(10, 4) + e2e::le(20, 4) + e2e::le(12, 4) + e2e::le(40, 4) +
                       e2e::le(12, 4) + "twelve bytes" + "sixteen bytes...");
  s.write("x.bin", e2e::le(9, 4) + e2e::le(5, 4) + "abcd");
  for (const char* name : {"el.000", "el.001", "el.002", "el.003", "ed.000", "ed.001"}) {
    s.write(name, name);
  }
  s.write("big.000", Bytes(300, 'e'));
  e2e::expectRefused(s, GetParam().args, GetParam().err);
}

const Refusal kRefusals[] = {
    {"CountInBytesWithGroups", {"00404011", "d.bin", "-hcl"}, "-hcl:cannot be used with record groups\n"},
    {"EndsWithSizeUnits", {"440", "d.bin", "-pe", "-su", "2"}, "-pe:cannot be used with -su\n"},
    {"EndsWithShift", {"440", "d.bin", "-sa", "1", "-pe"}, "-pe:cannot be used with -sa\n"},
    {"EndsWithoutSize", {"4", "d.bin", "-pe"}, "-pe:the htype needs a position and a size field\n"},
    {"EndsWithoutPosition", {"40040", "d.bin", "-pe"}, "-pe:the htype needs a position and a size field\n"},
    {"LeadWithoutFields", {"1000", "d.bin", "-rl", "4"}, "error reading htype\n"},
    {"LeadTooLong", {"440", "d.bin", "-rl", "65536"}, "-rl:error parse\n"},
    {"LeadNegative", {"440", "d.bin", "-rl", "-1"}, "-rl:error parse\n"},
    {"CountFieldNotWhole", {"4440", "d.bin", "-hcl"},
     "error reading elements(block)\nd.bin: the count says 10 bytes of records, which is not a "
     "whole number of 8-byte records\n"},
    {"HcNotWhole", {"440", "d.bin", "-hb", "4", "-hcl", "-hc", "12"},
     "error reading elements(block)\n-hc: the count says 12 bytes of records, which is not a "
     "whole number of 8-byte records\n"},
    {"HcpNotWhole", {"440", "d.bin", "-hp", "4:4", "-hcp", "0:4", "-hcl", "-rl", "1"},
     "error reading elements(block)\nd.bin: the count says 10 bytes of records, which is not a "
     "whole number of 9-byte records\n"},
    {"EndBeforePosition", {"440", "x.bin", "-pe", "-hc", "1"},
     "error reading elements(block)\nx.bin: record 0 ends at 5, before its position 9\n"},
    {"PastTheEndWithoutNb", {"440", "d.bin", "-hc", "2", "-hb", "4"},
     "Error: element 1 (position 40, 12 bytes) runs past the end of d.bin (48 bytes)\n"
     "d.bin: if records past the end hold no bytes (as an ELF .bss does), add -nb\n"},
    {"ImportPastTheEndWithoutNb", {"440", "ed", "-f", "-i", "d.bin", "-hc", "2", "-hb", "4", "new"},
     "Error: element 1 (position 40, 12 bytes) runs past the end of d.bin (48 bytes)\n"
     "d.bin: if records past the end hold no bytes (as an ELF .bss does), add -nb\n"},
    {"JoinLengthBeyondCountField", {"1440", "el", "-f", "-j", "-rl", "60", "-hcl", "j.bin"},
     "Error: the element count 272 does not fit the 1-byte count field\n"},
    {"JoinEndBeyondSizeField", {"110", "big", "-f", "-j", "-pe", "j.bin"},
     "Error: element 0: its end 302 does not fit the 1-byte size field\n"},
};

INSTANTIATE_TEST_SUITE_P(Words, LayoutRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return i.param.name; });

}  // namespace
