#include "dataport/modes/guess/table_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <map>
#include <set>
#include <span>

#include "dataport/modes/guess/decode_records.h"
#include "dataport/modes/guess/evidence.h"

namespace dataport::guess {
namespace {

/// The header fields that may name a table or count it lie in the first
/// bytes of the file.
constexpr std::int64_t kHeaderBytes = 64;
/// Fields beyond them, up to here, may name a table that ends where the
/// file or a header field marks.
constexpr std::int64_t kDeepHeaderBytes = 512;
/// Counts beyond this are no record counts (nor byte lengths) of a table
/// the search reads.
constexpr std::uint64_t kMaxCount = FileSample::kLargestTable;
/// A table without a count is looked at this many records deep.
constexpr std::int64_t kUncountedRecords = 4096;
/// Fewer records than this are too few to tell a table from chance, but
/// where 4- or 8-byte header fields name the table and count its records.
constexpr std::uint64_t kMinRecords = kFewRecords;
/// Records of a table of so few are at most this large.
constexpr int kFewRecordSize = 64;
/// Sizes may run past the end of the file (sections of no bytes in it), but
/// not by this much.
constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 40;
/// The work of one search, in fields decoded: it bounds the time a file of
/// any content takes (about 0.05 s of one core).
constexpr std::int64_t kWork = 5'000'000;
/// Decoding and weighing a record costs about this many fields decoded.
constexpr std::int64_t kWeighCost = 8;
/// A table larger than a window is looked at up to this many records (and
/// FileSample::kLargestTable bytes): what the header reader confirming it
/// holds stays well under 64 MiB.
constexpr std::int64_t kLargeRecords = 1 << 18;
/// Tables of this many records or more are weighed once per layout.
constexpr std::int64_t kRemembered = 64;
/// The least work a task gets, however many there are.
constexpr std::int64_t kLeastShare = 200'000;
constexpr std::int64_t kUnits[] = {1, 2, 4, 16, 512, 2048};

struct HeaderField {
  FileField field;
  std::uint64_t value;
  bool big = false;
};

/// Aligned fields of 4, 8 and 2 bytes in the first bytes, in that order.
std::vector<HeaderField> headerFields(std::span<const std::uint8_t> head, bool big) {
  std::vector<HeaderField> out;
  const auto n = std::min<std::int64_t>(kHeaderBytes, static_cast<std::int64_t>(head.size()));
  for (int w : {4, 8, 2}) {
    for (std::int64_t off = 0; off + w <= n; off += w) {
      out.push_back({FileField{off, w}, fieldAt(head, off, w, big), big});
    }
  }
  return out;
}

bool overlaps(const FileField& a, const FileField& b) {
  return a.off < b.off + b.width && b.off < a.off + a.width;
}

/// The places the header's fields point to: a table that runs over one of
/// them is likely counted wrong.
std::vector<HeaderField> landmarksOf(const FileSample& file, std::span<const std::uint8_t> head) {
  std::vector<HeaderField> out;
  for (bool big : {false, true}) {
    for (const HeaderField& h : headerFields(head, big)) {
      if (h.field.width == 4 && h.value >= 8 && h.value < static_cast<std::uint64_t>(file.size())) {
        out.push_back(h);
      }
    }
  }
  return out;
}

/// Where a table may start and how it may be counted.
struct Anchor {
  std::int64_t at = 0;
  std::optional<FileField> field;
  CountFrom count = CountFrom::kNone;
  FileField countField;
  bool inBytes = false;
  std::uint64_t countValue = 0;
};

std::vector<Anchor> anchorsOf(const FileSample& file, std::span<const std::uint8_t> head, bool big) {
  const std::int64_t size = file.size();
  const std::vector<HeaderField> fields = headerFields(head, big);
  std::vector<HeaderField> pointers, counts, anyCounts, fewCounts;
  for (const HeaderField& h : fields) {
    if (h.value >= kMinRecords && h.value <= kMaxCount) anyCounts.push_back(h);
    if (h.value > 0 && h.value < kMinRecords && h.field.width >= 4) fewCounts.push_back(h);
    if (h.value >= 8 && h.value < static_cast<std::uint64_t>(size) &&
        std::none_of(pointers.begin(), pointers.end(),
                     [&](const HeaderField& p) { return p.value == h.value; })) {
      pointers.push_back(h);
    }
    // Two fields of one value count the same records: the first is kept.
    if (h.value >= kMinRecords && h.value <= kMaxCount &&
        std::none_of(counts.begin(), counts.end(), [&](const HeaderField& c) { return c.value == h.value; })) {
      counts.push_back(h);
    }
  }
  std::vector<Anchor> out;
  for (const HeaderField& p : pointers) {
    const auto at = static_cast<std::int64_t>(p.value);
    // Two fields of one value count the same records: the first clear of
    // the field that names the table is kept (a count field is no part of
    // it).
    std::vector<std::uint64_t> taken;
    for (const HeaderField& c : anyCounts) {
      if (overlaps(c.field, p.field) || std::find(taken.begin(), taken.end(), c.value) != taken.end()) continue;
      taken.push_back(c.value);
      out.push_back({at, p.field, CountFrom::kField, c.field, false, c.value});
      out.push_back({at, p.field, CountFrom::kField, c.field, true, c.value});
    }
    // A table of a few records: named and counted by wide fields only.
    taken.clear();
    for (const HeaderField& c : fewCounts) {
      if (p.field.width < 4 || overlaps(c.field, p.field) || std::find(taken.begin(), taken.end(), c.value) != taken.end()) continue;
      taken.push_back(c.value);
      out.push_back({at, p.field, CountFrom::kField, c.field, false, c.value});
    }
    out.push_back({at, p.field, CountFrom::kNone, {}, false, 0});
    const std::vector<std::uint8_t> lead = file.read(at, 4);
    for (int w : {4, 2}) {
      if (static_cast<int>(lead.size()) < w) continue;
      const std::uint64_t v = fieldAt(lead, 0, w, big);
      if (v >= kMinRecords && v <= kMaxCount) out.push_back({at + w, p.field, CountFrom::kInTable, {at, w}, false, v});
    }
  }
  for (const HeaderField& c : counts) {
    if (c.field.width <= 4) {
      out.push_back({c.field.off + c.field.width, std::nullopt, CountFrom::kInTable, c.field, false, c.value});
    }
  }
  for (std::int64_t at = 0; at <= 16 && at < size; at += 4) out.push_back({at, std::nullopt, CountFrom::kNone, {}, false, 0});
  return out;
}

/// Records up to this size may hold 1-byte fields and have sizes that are
/// no multiple of 4.
constexpr int kSmallRecord = 32;

/// Records a pair of fields must fit over, in record order, before the
/// pair is decoded whole.
constexpr std::size_t kProbe = 16;

/// One field of every record: its values over the first records, and
/// whether all of them lie in the file (looked at only when asked).
struct Column {
  int at = 0;
  int width = 0;
  std::array<std::uint64_t, kProbe> probe{};
  std::size_t probed = 0;
  std::uint64_t max = 0;  ///< of all records, once checked
  int whole = -1;         ///< all records checked: 1 they lie within the limit, 0 not, -1 not yet
};

/// Every field of a record, each with its values over the first records,
/// those that vary and lie within `limit` there. Adds the fields it reads to
/// `work`.
std::vector<Column> columnsOf(std::span<const std::uint8_t> table, int recordSize, std::int64_t records,
                              bool big, std::uint64_t limit, std::int64_t& work) {
  std::vector<Column> out;
  const auto probed = static_cast<std::size_t>(std::min<std::int64_t>(records, kProbe));
  for (int w : {8, 4, 2, 1}) {
    // Bytes are the sizes of small records; records of sizes that are no
    // multiple of 4 hold fields at any offset.
    if (w == 1 && recordSize > kSmallRecord) continue;
    const int step = recordSize % 4 != 0 ? 1 : std::min(w, 4);
    for (int at = 0; at + w <= recordSize; at += step) {
      Column c;
      c.at = at;
      c.width = w;
      c.probed = probed;
      work += static_cast<std::int64_t>(probed);
      std::uint64_t lo = ~0ull, hi = 0;
      for (std::size_t k = 0; k < probed; ++k) {
        const std::uint64_t v = fieldAt(table, static_cast<std::int64_t>(k) * recordSize + at, w, big);
        c.probe[k] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      // A narrower field at the same place with the same values is the low
      // part of a wider one.
      const bool part = std::any_of(out.begin(), out.end(), [&](const Column& o) {
        return o.at == at && std::equal(o.probe.begin(), o.probe.begin() + static_cast<std::ptrdiff_t>(probed), c.probe.begin());
      });
      // A field of one value all through is no position, but may be the size
      // of elements of one length.
      if (hi <= limit && hi != 0 && !part) out.push_back(c);
    }
  }
  return out;
}

/// Whether all records' values of the column lie within `limit`; sets its
/// max. Adds the fields it reads to `work`.
bool wholeColumn(Column& c, std::span<const std::uint8_t> table, int recordSize, std::int64_t records,
                 bool big, std::uint64_t limit, std::int64_t& work) {
  if (c.whole < 0) {
    // A few records spread over the table first: most fields that do not
    // hold positions or sizes fail there.
    for (std::int64_t k = 0; k < records; k += std::max<std::int64_t>(1, records / 32)) {
      ++work;
      if (fieldAt(table, k * recordSize + c.at, c.width, big) > limit) {
        c.whole = 0;
        return false;
      }
    }
    std::uint64_t hi = 0;
    bool ok = true;
    work += records;
    for (std::int64_t k = 0; k < records && ok; ++k) {
      hi = std::max(hi, fieldAt(table, k * recordSize + c.at, c.width, big));
      ok = hi <= limit;
    }
    c.max = hi;
    c.whole = ok ? 1 : 0;
  }
  return c.whole == 1;
}

bool overlap(const Column& a, const Column& b) { return a.at < b.at + b.width && b.at < a.at + a.width; }

/// How a pair of fields is read: positions in units, sizes as lengths in
/// units or as end positions.
struct Reading {
  std::int64_t posUnit = 1;
  std::int64_t sizeUnit = 1;
  bool end = false;
};

/// The quick look at a pair: over the first records, in record order, the
/// non-empty elements lie in the file and most of them start at or a little
/// after the end of the one in front or the furthest end so far. A few may
/// go back before the one in front (sections listed out of file order at the
/// end of a table, as ELF notes, or in the middle, with their neighbours).
bool follows(const Column& p, const Column& s, const Reading& r, std::int64_t fileSize) {
  std::int64_t lastPos = -1, lastEnd = -1, reach = -1, good = 0, steps = 0, back = 0;
  for (std::size_t k = 0; k < p.probed; ++k) {
    const auto pos = static_cast<std::int64_t>(p.probe[k]) * r.posUnit;
    const auto v = static_cast<std::int64_t>(s.probe[k]);
    const std::int64_t size = r.end ? v * r.posUnit - pos : v * r.sizeUnit;
    if (size < 0 || pos > fileSize) return false;
    // Past the end: a section of no bytes in the file, or a wrong pair.
    if (size == 0 || size > fileSize - pos) continue;
    if (lastPos >= 0 && pos < lastPos) {
      ++back;
    } else if (pos == lastPos) {
      // Elements that start together (sections of no file bytes beside the
      // one that holds them) say nothing either way.
    } else if (reach >= 0) {
      ++steps;
      const auto near = [&](std::int64_t end) { return pos >= end && pos - end < 4096; };
      if (near(lastEnd) || near(reach)) ++good;
    }
    lastPos = pos;
    lastEnd = pos + size;
    reach = std::max(reach, pos + size);
  }
  return steps > 0 && 4 * good >= 3 * steps && 2 * back <= steps;
}

/// Whether most of the first records that have a position (not 0) have a
/// higher one than the record before: tables list their elements in file
/// order far more often than not.
bool rises(const Column& p) {
  std::uint64_t last = 0;
  std::int64_t good = 0, steps = 0;
  for (std::size_t k = 0; k < p.probed; ++k) {
    const std::uint64_t v = p.probe[k];
    // Zeros and repeats (sections that start together) say nothing.
    if (v == 0 || v == last) continue;
    if (last != 0) {
      ++steps;
      if (v > last) ++good;
    }
    last = v;
  }
  return steps >= 2 && 4 * good >= 3 * steps;
}

class Search {
 public:
  Search(const FileSample& file, int floor, std::size_t keep, std::vector<HeaderField> landmarks)
      : file_(file), floor_(floor), keep_(keep), landmarks_(std::move(landmarks)) {}

  /// Whether the search has used up its work: it stops there.
  bool spent() const { return work_ > kWork; }
  /// Whether the current task has used up its share (once it has weighed a
  /// reading: one of a large table may cost more than a share), or the
  /// search its work.
  bool over() const { return (work_ >= anchorEnd_ && weighed_ > weighedBefore_) || spent(); }

  /// Looks at the tables that start at the anchor, with at most `work`
  /// fields decoded.
  void anchor(const Anchor& a, bool big, std::span<const std::uint8_t> window, std::int64_t work,
              const std::vector<int>& sizes, bool each) {
    anchorEnd_ = work_ + work;
    weighedBefore_ = weighed_;
    for (int r : sizes) {
      if (each) {
        anchorEnd_ = work_ + work;
        weighedBefore_ = weighed_;
      }
      if (work_ >= anchorEnd_ || spent()) break;
      record(a, big, window, r);
    }
  }

  std::vector<Candidate> take() { return std::move(best_); }


  void trim() {
    std::stable_sort(best_.begin(), best_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (best_.size() > keep_) best_.resize(keep_);
  }

 private:
  void record(const Anchor& a, bool big, std::span<const std::uint8_t> window, int r) {
    const auto have = static_cast<std::int64_t>(window.size()) / r;
    Layout l;
    l.tableAt = a.at;
    l.tableField = a.field;
    l.count = a.count;
    l.countField = a.countField;
    l.countInBytes = a.inBytes;
    l.recordSize = r;
    l.bigEndian = big;
    std::int64_t n = 0;
    if (a.count == CountFrom::kNone) {
      n = std::min(have, kUncountedRecords);
      if (n < static_cast<std::int64_t>(kMinRecords)) return;
      l.records = n;
      uncounted(l, window.first(static_cast<std::size_t>(n * r)));
      return;
    } else {
      if (a.inBytes && a.countValue % static_cast<std::uint64_t>(r) != 0) return;
      n = static_cast<std::int64_t>(a.inBytes ? a.countValue / static_cast<std::uint64_t>(r) : a.countValue);
    }
    whole_ = n;
    if (n < static_cast<std::int64_t>(kMinRecords)) {
      if (n >= 1 && n <= have && !a.inBytes && r % 4 == 0 && r <= kFewRecordSize) {
        l.records = n;
        few(l, window.first(static_cast<std::size_t>(n * r)));
      }
      return;
    }
    // A table larger than the window is looked at over the records the
    // window holds; a reading that fits them is weighed on the whole table.
    if (n > have) {
      if (n > kLargeRecords || n * r > FileSample::kLargestTable || n * r > file_.size() - a.at) return;
      n = have;
    }
    l.records = n;
    const std::span<const std::uint8_t> table = window.first(static_cast<std::size_t>(n * r));
    std::vector<Column> cols = columnsOf(table, r, n, big, kSizeLimit, work_);
    pairs(l, cols, cols, table);
    // Sizes alone: the elements stand back to back behind the table, so
    // the sizes must add up to no more than the bytes behind it.
    const std::int64_t behind = file_.size() - (l.tableAt + whole_ * r);
    for (const Column& s : cols) {
      // Bytes that add up to the bytes behind the table are found by chance
      // among the many fields of a record: sizes alone are 2 bytes or more.
      if (s.width < 2 || s.probe[0] == 0 || std::any_of(s.probe.begin(), s.probe.begin() + static_cast<std::ptrdiff_t>(s.probed),
                                         [&](std::uint64_t v) { return v > static_cast<std::uint64_t>(behind); })) {
        continue;
      }
      if (over()) return;
      std::uint64_t sum = 0;
      work_ += n;
      for (std::int64_t k = 0; k < n && sum <= static_cast<std::uint64_t>(behind); ++k) {
        sum += fieldAt(table, k * r + s.at, s.width, big);
      }
      if (sum == 0 || sum > static_cast<std::uint64_t>(behind)) continue;
      Layout x = l;
      x.sizeAt = s.at;
      x.sizeWidth = s.width;
      consider(x, table);
    }
  }

  // A table of a few records, named and counted by header fields in front
  // of it, that runs over no place another such field points to and ends
  // where one points, where the file ends or where one of its elements
  // begins: the pairs of 4- and 8-byte fields whose elements lie in the
  // file, one behind the other in record order, the last one ending with the
  // file (at most its terminator or padding before the end). Positions as
  // they are, in bytes.
  void few(const Layout& l, std::span<const std::uint8_t> table) {
    const std::int64_t fileSize = file_.size();
    const std::int64_t tableEnd = l.tableAt + l.tableBytes();
    const auto before = [&](const FileField& f) { return f.off + f.width <= l.tableAt; };
    if (!before(*l.tableField) || !before(l.countField)) return;
    bool runsOver = false, closed = tableEnd == fileSize;
    for (const HeaderField& h : landmarks_) {
      if (ownField(l, h) || h.big != l.bigEndian || !before(h.field)) continue;
      const auto at = static_cast<std::int64_t>(h.value);
      runsOver = runsOver || (at > l.tableAt && at < tableEnd);
      closed = closed || at == tableEnd;
    }
    if (runsOver) return;
    std::vector<Column> cols = columnsOf(table, l.recordSize, l.records, l.bigEndian, static_cast<std::uint64_t>(fileSize), work_);
    for (const Column& p : cols) {
      for (const Column& s : cols) {
        if (p.width < 4 || s.width < 4 || overlap(p, s)) continue;
        for (bool end : {false, true}) {
          if (over()) return;
          work_ += l.records;
          std::int64_t reach = 0, dataEnd = -1;
          bool fits = true, follows = closed;
          for (std::size_t k = 0; k < p.probed && fits; ++k) {
            const auto pos = static_cast<std::int64_t>(p.probe[k]);
            const auto v = static_cast<std::int64_t>(s.probe[k]);
            const std::int64_t size = end ? v - pos : v;
            fits = size >= 0 && size <= fileSize - pos && (size == 0 || pos >= reach);
            if (size > 0) reach = dataEnd = pos + size;
            follows = follows || (size > 0 && pos == tableEnd);
          }
          if (!fits || !follows || dataEnd < 0 || dataEnd > fileSize || fileSize - dataEnd > kSmallGap) continue;
          Layout z = l;
          z.posAt = p.at;
          z.posWidth = p.width;
          z.sizeAt = s.at;
          z.sizeWidth = s.width;
          z.sizeIsEnd = end;
          consider(z, table);
        }
      }
    }
  }

  // Without a count the reader stops where the data begins: each position
  // field gives its own number of records, and the other fields are looked
  // at over those.
  void uncounted(Layout l, std::span<const std::uint8_t> table) {
    const auto size = static_cast<std::uint64_t>(file_.size());
    const std::int64_t have = l.records;
    for (const Column& p : columnsOf(table, l.recordSize, std::min<std::int64_t>(have, 2), l.bigEndian, size, work_)) {
      if (p.width < 4) continue;
      if (over()) return;
      work_ += have;
      std::int64_t lowest = file_.size(), n = 0;
      for (; n < have && l.tableAt + n * l.recordSize < lowest; ++n) {
        const auto pos = static_cast<std::int64_t>(fieldAt(table, n * l.recordSize + p.at, p.width, l.bigEndian));
        if (pos > file_.size()) break;
        if (pos > 0) lowest = std::min(lowest, pos);
      }
      if (n < static_cast<std::int64_t>(kMinRecords) || l.tableAt + n * l.recordSize < lowest) continue;
      Layout x = l;
      x.records = n;
      const std::span<const std::uint8_t> part = table.first(static_cast<std::size_t>(n * x.recordSize));
      std::vector<Column> cols = columnsOf(part, x.recordSize, n, x.bigEndian, kSizeLimit, work_);
      const auto same = [&](const Column& c) { return c.at == p.at && c.width == p.width; };
      const auto pc = std::find_if(cols.begin(), cols.end(), same);
      if (pc == cols.end()) continue;
      std::vector<Column> posCol = {*pc};
      pairs(x, posCol, cols, part);
    }
  }

  // A pair is only looked at where the size field can make the element of
  // the first record that a later one follows end at most a few KiB before
  // that one: the size fields are indexed by their value in that record.
  void pairs(const Layout& l, std::vector<Column>& posCols, std::vector<Column>& sizeCols,
             std::span<const std::uint8_t> table) {
    const auto size = static_cast<std::uint64_t>(file_.size());
    const std::int64_t fileSize = file_.size();
    std::map<std::size_t, std::vector<std::pair<std::uint64_t, std::size_t>>> byRecord;
    for (Column& p : posCols) {
      // A byte is a size, never a position or an end: bytes that rise are
      // everywhere.
      if (p.width < 2 || !rises(p)) continue;
      if (over()) return;
      if (!wholeColumn(p, table, l.recordSize, l.records, l.bigEndian, size, work_)) continue;
      const std::size_t before = considered_;
      for (std::int64_t unit : kUnits) {
        if (p.max > size / static_cast<std::uint64_t>(unit)) break;
        // Units only where bytes gave nothing.
        if (unit > 1 && considered_ != before) break;
        Layout x = l;
        x.posAt = p.at;
        x.posWidth = p.width;
        x.posUnit = unit;
        std::size_t k = 0;
        while (k + 1 < p.probed && (p.probe[k] == 0 || p.probe[k + 1] <= p.probe[k])) ++k;
        if (k + 1 >= p.probed) {
          if (considered_ == before) consider(x, table);
          continue;
        }
        auto& index = byRecord[k];
        if (index.empty()) {
          for (std::size_t c = 0; c < sizeCols.size(); ++c) {
            if (k < sizeCols[c].probed) index.emplace_back(sizeCols[c].probe[k], c);
          }
          std::sort(index.begin(), index.end());
        }
        const std::uint64_t from = p.probe[k] * static_cast<std::uint64_t>(unit);
        const std::uint64_t to = p.probe[k + 1] * static_cast<std::uint64_t>(unit);
        for (const Reading& r : {Reading{unit, 1, false}, Reading{unit, unit, false}, Reading{unit, 1, true}}) {
          if (r.sizeUnit > 1 && unit == 1) continue;
          // The stored values that end the element 0 to 4095 bytes before the next.
          const std::uint64_t hi = r.end ? to : to - from;
          const std::uint64_t lo = hi > 4095 ? hi - 4095 : 0;
          const auto u = static_cast<std::uint64_t>(r.end ? r.posUnit : r.sizeUnit);
          const auto first = std::lower_bound(index.begin(), index.end(), std::make_pair((lo + u - 1) / u, std::size_t{0}));
          for (auto it = first; it != index.end() && it->first <= hi / u; ++it) {
            if (over()) return;
            Column& s = sizeCols[it->second];
            if ((r.end && s.width < 2) || overlap(p, s) || !follows(p, s, r, fileSize) ||
                !wholeColumn(s, table, l.recordSize, l.records, l.bigEndian, kSizeLimit, work_)) {
              continue;
            }
            Layout z = x;
            z.sizeAt = s.at;
            z.sizeWidth = s.width;
            z.sizeUnit = r.sizeUnit;
            z.sizeIsEnd = r.end;
            consider(z, table);
          }
        }
        // Positions alone only where no size field fits them.
        if (considered_ == before) consider(x, table);
      }
    }
  }

  /// The quick look over all records before a pair is decoded: in record
  /// order, nine in ten lie in the file (all but one of fewer) and half
  /// follow the one before.
  bool fitsInOrder(const Layout& l, std::span<const std::uint8_t> table) const {
    const std::int64_t fileSize = file_.size();
    std::int64_t inside = 0, good = 0, steps = 0, lastEnd = -1;
    for (std::int64_t k = 0; k < l.records; ++k) {
      const std::int64_t at = k * l.recordSize;
      const auto pos = static_cast<std::int64_t>(fieldAt(table, at + l.posAt, l.posWidth, l.bigEndian) *
                                                 static_cast<std::uint64_t>(l.posUnit));
      const auto v = static_cast<std::int64_t>(fieldAt(table, at + l.sizeAt, l.sizeWidth, l.bigEndian));
      const std::int64_t size = l.sizeIsEnd ? v * l.posUnit - pos : v * l.sizeUnit;
      if (pos < 0 || pos > fileSize || size < 0 || size > fileSize - pos) continue;
      ++inside;
      if (size == 0) continue;
      if (lastEnd >= 0) {
        ++steps;
        if (pos >= lastEnd && pos - lastEnd < 4096) ++good;
      }
      lastEnd = pos + size;
    }
    // One record may lie past the end in any table (a section of no bytes
    // in the file).
    return 10 * (inside + 1) >= 9 * l.records && 2 * good >= steps;
  }

  void consider(Layout l, std::span<const std::uint8_t> table) {
    ++considered_;
    if (over()) return;
    ++weighed_;
    // The same records read the same way under another count field of the
    // same value, or counted in bytes: a long table is weighed once (the
    // short ones cost less than remembering them).
    const std::int64_t records = l.count == CountFrom::kNone ? l.records : whole_;
    if (records >= kRemembered) {
      const Seen key = {l.tableAt, records, l.recordSize, l.posAt, l.posWidth, l.sizeAt, l.sizeWidth, l.sizeIsEnd,
                        l.bigEndian, l.posUnit, l.sizeUnit, l.base, static_cast<std::int64_t>(l.count),
                        l.tableField.has_value()};
      if (!seen_.insert(key).second) return;
    }
    work_ += l.records;
    if (l.hasPos() && l.hasSize() && l.base == 0 && !fitsInOrder(l, table)) return;
    if (l.count != CountFrom::kNone && whole_ > l.records) {
      // The records in the window fit: now all of them. Positions alone
      // are weighed only on tables a window holds: the fields that rise
      // over a window's records (names with numbers in them) are many.
      if (!l.hasSize()) return;
      if (!l.hasPos() && !sizesFill(l)) return;
      table = largeTable(l.tableAt, whole_ * l.recordSize);
      if (static_cast<std::int64_t>(table.size()) < whole_ * l.recordSize) return;
      l.records = whole_;
      work_ += l.records;
      if (l.hasPos() && l.hasSize() && l.base == 0 && !fitsInOrder(l, table)) return;
    }
    if (ruledOut(l, table, file_.size())) return;
    if (spent()) return;
    // Decoding and weighing sorts the elements: the cost grows a little
    // faster than the records.
    work_ += (kWeighCost + std::bit_width(static_cast<std::uint64_t>(l.records))) * l.records;
    // Fields in front of the table, of its byte order, that point to one of
    // its records: a second table read as part of this one.
    l.crossesPointer = std::any_of(landmarks_.begin(), landmarks_.end(), [&](const HeaderField& h) {
      const auto at = static_cast<std::int64_t>(h.value);
      return !ownField(l, h) && h.big == l.bigEndian && h.field.off + h.field.width <= l.tableAt && at > l.tableAt &&
             at < l.tableAt + l.tableBytes() && (at - l.tableAt) % l.recordSize == 0;
    });
    l.endsAtPointer = pointsTo(l, l.tableAt + l.tableBytes());
    weighOne(l, table);
    if (!l.hasPos() || l.records < static_cast<std::int64_t>(kMinRecords)) return;
    for (const Base& b : basesOf(l, table)) {
      Layout x = l;
      x.base = b.value;
      x.baseFrom = b.from;
      weighOne(x, table);
    }
  }

  struct Base {
    std::int64_t value;
    std::optional<FileField> from;
  };

  /// The bases the positions may be counted from: the table's end or start,
  /// or the value of a header field; each one that puts every element in the
  /// file, clear of the table.
  std::vector<Base> basesOf(const Layout& l, std::span<const std::uint8_t> table) {
    const std::int64_t records = std::min<std::int64_t>(l.records, static_cast<std::int64_t>(table.size()) / l.recordSize);
    std::int64_t low = file_.size(), high = 0;
    work_ += records;
    for (std::int64_t k = 0; k < records; ++k) {
      const std::int64_t at = k * l.recordSize;
      const auto pos = static_cast<std::int64_t>(fieldAt(table, at + l.posAt, l.posWidth, l.bigEndian)) * l.posUnit;
      std::int64_t end = pos + 1;
      if (l.hasSize()) {
        const auto v = static_cast<std::int64_t>(fieldAt(table, at + l.sizeAt, l.sizeWidth, l.bigEndian));
        end = l.sizeIsEnd ? v * l.posUnit : pos + v * l.sizeUnit;
        if (end == pos) continue;
      }
      if (pos > file_.size() || end > file_.size() || end < pos) return {};
      low = std::min(low, pos);
      high = std::max(high, end);
    }
    const std::int64_t tableEnd = l.tableAt + l.tableBytes();
    std::vector<Base> out;
    const auto add = [&](std::int64_t b, std::optional<FileField> from) {
      if (b <= 0 || high + b > file_.size() || (low + b < tableEnd && high + b > l.tableAt)) return;
      if (std::none_of(out.begin(), out.end(), [&](const Base& o) { return o.value == b; })) out.push_back({b, from});
    };
    add(tableEnd, std::nullopt);
    add(l.tableAt, l.tableField);
    for (const HeaderField& h : landmarks_) {
      if (h.big == l.bigEndian) add(static_cast<std::int64_t>(h.value), h.field);
    }
    return out;
  }

  /// Whether the header field names or counts the layout's table.
  static bool ownField(const Layout& l, const HeaderField& h) {
    return (l.tableField && overlaps(h.field, *l.tableField)) ||
           (l.count != CountFrom::kNone && overlaps(h.field, FileField{l.countAt(), l.countField.width}));
  }

  /// Whether a header field other than the table's own points to `at`.
  bool pointsTo(const Layout& l, std::int64_t at) const {
    return std::any_of(landmarks_.begin(), landmarks_.end(), [&](const HeaderField& h) {
      return !ownField(l, h) && static_cast<std::int64_t>(h.value) == at;
    });
  }

  void weighOne(Layout l, std::span<const std::uint8_t> table) {
    ElementList elements = decodeRecords(l, table, file_.size());
    // Positions alone that repeat: each position is read once, or the
    // repeats would split as elements of no bytes.
    if (!l.hasSize() && std::adjacent_find(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
          return a.pos == b.pos;
        }) != elements.end()) {
      l.noDups = true;
      elements = decodeRecords(l, table, file_.size());
    }
    std::int64_t dataEnd = 0;
    for (const Element& e : elements) {
      if (e.size > 0 && e.pos >= 0 && e.pos < file_.size() && e.size <= file_.size() - e.pos) dataEnd = std::max(dataEnd, e.pos + e.size);
    }
    l.dataEndsAtPointer = pointsTo(l, dataEnd);
    l.pointsInside = std::any_of(landmarks_.begin(), landmarks_.end(), [&](const HeaderField& h) {
      if (ownField(l, h) || h.big != l.bigEndian) return false;
      const auto at = static_cast<std::int64_t>(h.value);
      const auto e = std::upper_bound(elements.begin(), elements.end(), Element{at, 0, INT32_MAX});
      return e != elements.begin() && std::prev(e)->pos < at && at < std::prev(e)->pos + std::prev(e)->size;
    });
    bool pastEnd = false;
    for (const Element& e : elements) {
      if (e.pos >= 0 && e.pos < file_.size() && e.size > file_.size() - e.pos) pastEnd = true;
    }
    l.noBytes = pastEnd;
    const int score = scoreOf(l, elements, file_.size());
    if (score < floor_) return;
    best_.push_back({l, score});
    if (best_.size() >= 4 * keep_) trim();
  }

  /// Whether the sizes of the large table's records (sizes alone) add up to
  /// the bytes behind it exactly.
  bool sizesFill(const Layout& l) {
    const std::span<const std::uint8_t> table = largeTable(l.tableAt, whole_ * l.recordSize);
    if (static_cast<std::int64_t>(table.size()) < whole_ * l.recordSize) return false;
    work_ += whole_;
    const auto behind = static_cast<std::uint64_t>(file_.size() - l.tableAt - whole_ * l.recordSize);
    std::uint64_t sum = 0;
    for (std::int64_t k = 0; k < whole_ && sum <= behind; ++k) {
      sum += fieldAt(table, k * l.recordSize + l.sizeAt, l.sizeWidth, l.bigEndian) * static_cast<std::uint64_t>(l.sizeUnit);
    }
    return sum == behind;
  }

  /// The `bytes` bytes of the file from `at` on, read once for all the
  /// readings of one large table.
  std::span<const std::uint8_t> largeTable(std::int64_t at, std::int64_t bytes) {
    if (at != largeAt_ || static_cast<std::int64_t>(large_.size()) < bytes) {
      large_.clear();
      large_.shrink_to_fit();
      large_ = file_.read(at, bytes, FileSample::kLargestTable);
      largeAt_ = at;
      work_ += bytes / 8;
    }
    return std::span<const std::uint8_t>(large_).first(std::min(large_.size(), static_cast<std::size_t>(bytes)));
  }

  const FileSample& file_;
  int floor_;
  std::size_t keep_;
  std::vector<Candidate> best_;
  std::vector<HeaderField> landmarks_;
  using Seen = std::array<std::int64_t, 14>;
  std::set<Seen> seen_;  ///< the layouts weighed so far
  std::size_t considered_ = 0;
  std::int64_t work_ = 0;  ///< fields decoded so far
  std::int64_t anchorEnd_ = 0;  ///< where the work of the current anchor ends
  std::size_t weighed_ = 0;        ///< readings past the share check so far
  std::size_t weighedBefore_ = 0;  ///< of them, before the current share began
  std::int64_t whole_ = 0;      ///< the records of the counted table looked at
  std::vector<std::uint8_t> large_;  ///< the last large table read whole
  std::int64_t largeAt_ = -1;
};

/// The field that counts the layout's table among the header fields of the
/// same value (the search looked at the first of them only): one that stands
/// beside a field holding the record size, as headers keep a table's record
/// size and count together, before the others.
FileField countFieldOf(const Layout& l, std::span<const std::uint8_t> head) {
  if (l.count != CountFrom::kField) return l.countField;
  const std::uint64_t value = fieldAt(head, l.countField.off, l.countField.width, l.bigEndian);
  const auto holds = [&](std::int64_t off, int w, std::uint64_t v) {
    return off >= 0 && off + w <= static_cast<std::int64_t>(head.size()) && fieldAt(head, off, w, l.bigEndian) == v;
  };
  // 2: the record size stands in front of the field, 1: behind it.
  const auto beside = [&](const FileField& f) {
    const auto size = static_cast<std::uint64_t>(l.recordSize);
    return holds(f.off - f.width, f.width, size) ? 2 : holds(f.off + f.width, f.width, size) ? 1 : 0;
  };
  FileField best = l.countField;
  int rank = beside(best);
  for (const HeaderField& h : headerFields(head, l.bigEndian)) {
    if (h.value == value && beside(h.field) > rank && !(l.tableField && overlaps(h.field, *l.tableField))) {
      best = h.field;
      rank = beside(h.field);
    }
  }
  return best;
}


/// One step of the search: the tables that start at an anchor, with records
/// of the given sizes.
struct Task {
  Anchor anchor;
  bool big = false;
  std::vector<int> sizes;
  int sure = 0;  ///< how likely, 0 for the rest; above 0 each record size gets the task's share
};

/// How surely the header holds `v` as the record size of the table that
/// the field `f` counts: 2 right in front of the count (headers keep a
/// table's record size and count in that order), 1 right behind it, else 0.
int sizeBeside(std::span<const std::uint8_t> head, const FileField& f, bool big, std::uint64_t v) {
  const auto holds = [&](std::int64_t off) {
    return off >= 0 && off + f.width <= static_cast<std::int64_t>(head.size()) && fieldAt(head, off, f.width, big) == v;
  };
  return holds(f.off - f.width) ? 2 : holds(f.off + f.width) ? 1 : 0;
}

/// The order in which the places and record sizes are searched. First the
/// counted tables whose records reach exactly to a place the file marks
/// (its end, or where a header field points), or whose record size the
/// header holds beside the count: real tables nearly always do one or the
/// other, and few chance fields do; the surest first. Then every anchor with
/// every record size, counted by header fields first, the least likely last.
/// Where header fields point, and how wide the widest such field is.
using Marks = std::map<std::int64_t, int>;

/// Tables named by a 4- or 8-byte field past the first bytes of the header
/// (up to kDeepHeaderBytes) and counted by a field at most 16 bytes from it:
/// only those that end exactly at the end of the file or where a header
/// field of 4 or more bytes points, a few among the many fields there.
std::vector<Task> deepTasks(const FileSample& file, std::span<const std::uint8_t> deep, bool big, Marks marks) {
  const auto size = static_cast<std::uint64_t>(file.size());
  const auto n = static_cast<std::int64_t>(deep.size());
  for (std::int64_t off = kHeaderBytes; off + 4 <= n; off += 4) {
    const std::uint64_t v = fieldAt(deep, off, 4, big);
    if (v > 0 && v < size) marks.try_emplace(static_cast<std::int64_t>(v), 4);
  }
  std::vector<Task> out;
  for (int pw : {4, 8}) {
    for (std::int64_t off = kHeaderBytes; off + pw <= n; off += pw) {
      const std::uint64_t at = fieldAt(deep, off, pw, big);
      if (at < 8 || at >= size) continue;
      const FileField pointer{off, pw};
      for (int cw : {4, 8, 2}) {
        for (std::int64_t c = std::max<std::int64_t>(0, (off - 16) / cw * cw); c + cw <= std::min(n, off + pw + 16); c += cw) {
          const FileField count{c, cw};
          const std::uint64_t value = fieldAt(deep, c, cw, big);
          if (overlaps(count, pointer) || value < kMinRecords || value > kMaxCount) continue;
          const Anchor a{static_cast<std::int64_t>(at), pointer, CountFrom::kField, count, false, value};
          std::vector<int> sizes;
          for (auto m = marks.upper_bound(a.at); m != marks.end(); ++m) {
            const auto bytes = static_cast<std::uint64_t>(m->first - a.at);
            if (m->second >= 4 && bytes % value == 0 && bytes / value % 4 == 0 && bytes / value <= kMaxRecord) {
              sizes.push_back(static_cast<int>(bytes / value));
            }
          }
          if (!sizes.empty()) out.push_back({a, big, sizes, 4});
          const auto end = marks.find(a.at + static_cast<std::int64_t>(value));
          if (end == marks.end() || end->second < 4) continue;
          sizes.clear();
          for (int r = 4; r <= kMaxRecord; r += 4) {
            if (value % static_cast<std::uint64_t>(r) == 0) sizes.push_back(r);
          }
          Anchor inBytes = a;
          inBytes.inBytes = true;
          if (!sizes.empty()) out.push_back({inBytes, big, sizes, 4});
        }
      }
    }
  }
  return out;
}

std::vector<Task> planOf(const FileSample& file, std::span<const std::uint8_t> deep) {
  const std::span<const std::uint8_t> head = deep.first(std::min<std::size_t>(deep.size(), kHeaderBytes));
  std::vector<Task> likely, rest;
  for (bool big : {false, true}) {
    Marks marks = {{file.size(), 8}};
    for (const HeaderField& h : headerFields(head, big)) {
      if (h.value > 0 && h.value < static_cast<std::uint64_t>(file.size())) {
        int& w = marks[static_cast<std::int64_t>(h.value)];
        w = std::max(w, h.field.width);
      }
    }
    for (Task& t : deepTasks(file, deep, big, marks)) likely.push_back(std::move(t));
    for (const Anchor& a : anchorsOf(file, head, big)) {
      std::map<int, std::vector<int>> first;  // by how sure, the record sizes
      std::vector<int> all;
      for (int r = 4; r <= kMaxRecord; r += 4) {
        int sure = 0;
        if (a.count != CountFrom::kNone && (!a.inBytes || a.countValue % static_cast<std::uint64_t>(r) == 0)) {
          const std::uint64_t bytes = a.inBytes ? a.countValue : a.countValue * static_cast<std::uint64_t>(r);
          const auto mark = marks.find(static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(a.at) + bytes, INT64_MAX)));
          if (mark != marks.end()) sure += mark->first == file.size() ? 4 : mark->second >= 4 ? 3 : 1;
          if (!a.inBytes && a.count == CountFrom::kField) sure += sizeBeside(head, a.countField, big, static_cast<std::uint64_t>(r));
          if (a.field && a.field->width >= 4) sure += 1;
          // A 4-byte count in the first bytes with records right behind it:
          // an archive's directory of names and sizes, say.
          if (a.count == CountFrom::kInTable && !a.field && a.countField.width == 4 && a.at <= 16 && r <= 64 &&
              bytes <= static_cast<std::uint64_t>(file.size() - a.at)) {
            sure += 3;
          }
          // A table right behind the 4-byte fields in the first bytes that
          // name it and hold its byte length: an archive's directory in
          // front of its files.
          if (a.count == CountFrom::kField && a.inBytes && a.field && a.field->width == 4 && a.countField.width == 4 &&
              a.at == std::max(a.field->off, a.countField.off) + 4 && a.at <= 16 &&
              bytes <= static_cast<std::uint64_t>(file.size() - a.at)) {
            sure += 3;
          }
        }
        if (sure >= 3) {
          first[sure].push_back(r);
        } else {
          all.push_back(r);
        }
      }
      // Records of sizes that are no multiple of 4 are rare: looked at last.
      for (int r = 2; r <= kSmallRecord; ++r) {
        if (r % 4 != 0) all.push_back(r);
      }
      for (auto& [sure, sizes] : first) likely.push_back({a, big, std::move(sizes), sure});
      rest.push_back({a, big, all, 0});
    }
  }
  // Tables named and counted by header fields first: the work is bounded,
  // and what is left when it runs out is the least likely.
  const auto rank = [](const Anchor& a) {
    return a.count == CountFrom::kField ? (a.inBytes ? 1 : 0) : a.count == CountFrom::kInTable ? 2 : 3;
  };
  const auto before = [&](const Task& x, const Task& y) {
    if (x.sure != y.sure) return x.sure > y.sure;
    return rank(x.anchor) != rank(y.anchor) ? rank(x.anchor) < rank(y.anchor) : x.anchor.at < y.anchor.at;
  };
  std::stable_sort(likely.begin(), likely.end(), before);
  std::stable_sort(rest.begin(), rest.end(), before);
  likely.insert(likely.end(), rest.begin(), rest.end());
  return likely;
}

}  // namespace

std::vector<Candidate> searchTables(const FileSample& file, int floor, std::size_t keep) {
  const std::vector<std::uint8_t> deep = file.read(0, kDeepHeaderBytes);
  const std::span<const std::uint8_t> head = std::span<const std::uint8_t>(deep).first(std::min<std::size_t>(deep.size(), kHeaderBytes));
  const std::vector<HeaderField> landmarks = landmarksOf(file, head);
  Search search(file, floor, keep, landmarks);
  std::vector<Task> plan = planOf(file, deep);
  std::int64_t windowAt = -1;
  std::vector<std::uint8_t> window;
  // Each task gets its share of the work, so that a few with large counts
  // cannot crowd out the rest.
  const std::int64_t share = std::max<std::int64_t>(kWork / std::max<std::int64_t>(1, static_cast<std::int64_t>(plan.size())), kLeastShare);
  for (const Task& t : plan) {
    if (search.spent()) break;
    const Anchor& a = t.anchor;
    const std::int64_t needed = a.count == CountFrom::kNone ? kUncountedRecords * kMaxRecord
                                : a.inBytes ? static_cast<std::int64_t>(a.countValue)
                                            : static_cast<std::int64_t>(a.countValue) * kMaxRecord;
    const std::int64_t want = std::min({needed, FileSample::kWindow, file.size() - a.at});
    if (a.at != windowAt || static_cast<std::int64_t>(window.size()) < want) {
      window = file.read(a.at, want);
      windowAt = a.at;
    }
    search.anchor(a, t.big, std::span<const std::uint8_t>(window).first(
                                static_cast<std::size_t>(std::min<std::int64_t>(want, static_cast<std::int64_t>(window.size())))),
                  share, t.sizes, t.sure > 0);
  }
  search.trim();
  std::vector<Candidate> found = search.take();
  // A table offset in the low half of a wider field: named by the whole
  // field where the records hold positions of that width.
  for (Candidate& c : found) {
    std::optional<FileField>& f = c.layout.tableField;
    if (f && f->width == 4 && c.layout.posWidth == 8 && f->off % 8 == 0 && f->off + 8 <= static_cast<std::int64_t>(deep.size()) &&
        fieldAt(deep, f->off, 8, c.layout.bigEndian) == static_cast<std::uint64_t>(c.layout.tableAt)) {
      f->width = 8;
    }
  }
  for (Candidate& c : found) c.layout.countField = countFieldOf(c.layout, deep);
  return found;
}

}  // namespace dataport::guess
