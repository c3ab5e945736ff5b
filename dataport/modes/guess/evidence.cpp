#include "dataport/modes/guess/evidence.h"

#include <algorithm>
#include <cstdio>

#include "dataport/modes/guess/decode_records.h"

namespace dataport::guess {
namespace {

std::string text(const char* fmt, long long a = 0, long long b = 0, long long c = 0,
                 long long d = 0) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, a, b, c, d);
  return line;
}

std::string endian(const Layout& l) { return l.bigEndian ? "big-endian" : "little-endian"; }

std::string whereLine(const Layout& l) {
  std::string s = text("  table at %lld: %lld records of %lld bytes", l.tableAt, l.records,
                       l.recordSize);
  if (l.tableField) {
    s += text(", its offset in the %lld-byte field at %lld", l.tableField->width, l.tableField->off);
  }
  if (l.crossesPointer) s += " (it runs over a place another header field points to)";
  return s;
}

std::string countLine(const Layout& l) {
  switch (l.count) {
    case CountFrom::kField:
      return text(l.countInBytes ? "  the %lld-byte field at %lld holds the records' byte length"
                                 : "  the %lld-byte field at %lld holds the record count",
                  l.countField.width, l.countField.off);
    case CountFrom::kInTable:
      return text("  a %lld-byte record count at %lld, right in front of the records",
                  l.countField.width, l.countAt());
    case CountFrom::kNone: break;
  }
  return "  no count: the records end where the data begins";
}

std::string widthText(int width) { return width == 1 ? " (1 byte)" : text(" (%lld bytes)", width); }

std::string recordLine(const Layout& l) {
  std::string s = "  each record:";
  if (l.hasPos()) s += text(" position at byte %lld", l.posAt) + widthText(l.posWidth);
  if (l.hasPos() && l.hasSize()) s += ",";
  if (l.hasSize()) {
    s += text(l.sizeIsEnd ? " end at byte %lld" : " size at byte %lld", l.sizeAt) + widthText(l.sizeWidth);
  }
  s += ", " + endian(l);
  if (l.posUnit != 1) s += text(", positions in units of %lld", l.posUnit);
  if (l.sizeUnit != 1) s += text(", sizes in units of %lld", l.sizeUnit);
  if (l.base != 0) {
    s += text(", positions counted from %lld", l.base);
    if (l.baseFrom) {
      s += text(" (the value of the %lld-byte field at %lld)", l.baseFrom->width, l.baseFrom->off);
    } else if (l.base == l.tableAt + l.tableBytes()) {
      s += " (the table's end)";
    }
  }
  if (!l.hasPos()) s += ", the elements back to back behind the table";
  return s;
}

std::string fitLine(const Fit& f, std::int64_t fileSize) {
  std::string s = text("  elements: %lld in the file", f.elements);
  if (f.backToBack > 0) s += text(", %lld back to back", f.backToBack);
  if (f.smallGaps > 0) s += text(", %lld followed by 1 to 7 bytes (terminators or padding)", f.smallGaps);
  if (f.aligned > 0) s += text(", %lld aligned to up to %lld", f.aligned, f.alignment);
  if (f.twins > 0) s += text(", %lld twins", f.twins);
  if (f.empty > 0) s += text(", %lld empty", f.empty);
  if (f.overlaps > 0) s += text(", %lld overlapping", f.overlaps);
  if (f.holes > 0) s += text(", %lld with larger gaps", f.holes);
  if (f.outside > 0) s += text(", %lld past the end", f.outside);
  if (f.onTable > 0) s += text(", %lld over the table or its fields", f.onTable);
  const long long percent = fileSize > 0 ? f.covered * 100 / fileSize : 0;
  s += text("; they cover %lld of %lld bytes (%lld%%)", f.covered, fileSize, percent);
  return s;
}

}  // namespace

/// Whether the element holds bytes of the table or of the fields that name
/// and count it: no table lists itself among its elements.
bool onTable(const Layout& l, const Element& e) {
  const auto holds = [&](std::int64_t at, std::int64_t n) { return e.pos < at + n && at < e.pos + e.size; };
  if (holds(l.tableAt, std::max<std::int64_t>(l.tableBytes(), 1))) return true;
  if (l.tableField && holds(l.tableField->off, l.tableField->width)) return true;
  return l.count != CountFrom::kNone && holds(l.countAt(), l.countField.width);
}

namespace {

bool within(std::int64_t at, std::int64_t width, std::int64_t from, std::int64_t bytes) {
  return at < from + bytes && from < at + width;
}

/// Whether the field of `width` bytes at `at` of each record is the low part
/// of the field twice as wide there (aligned, clear of the record's `other`
/// field), all of whose values are at most `limit` and some differ.
bool cutOff(const Layout& l, std::span<const std::uint8_t> table, int at, int width, int otherAt,
            int otherWidth, std::uint64_t limit) {
  const int wide = 2 * width;
  if (width >= 8 || at % wide != 0 || at + wide > l.recordSize) return false;
  if (otherAt >= 0 && within(at, wide, otherAt, otherWidth)) return false;
  const std::int64_t records = std::min<std::int64_t>(l.records, static_cast<std::int64_t>(table.size()) / l.recordSize);
  bool differs = false;
  for (std::int64_t k = 0; k < records; ++k) {
    const std::uint64_t v = fieldAt(table, k * l.recordSize + at, wide, l.bigEndian);
    if (v > limit) return false;
    differs = differs || v != fieldAt(table, k * l.recordSize + at + (l.bigEndian ? width : 0), width, l.bigEndian);
  }
  return differs;
}

}  // namespace

bool ruledOut(const Layout& l, std::span<const std::uint8_t> table, std::int64_t fileSize) {
  const std::int64_t bytes = l.tableBytes();
  if (l.tableField && within(l.tableField->off, l.tableField->width, l.tableAt, bytes)) return true;
  if (l.count == CountFrom::kField && within(l.countField.off, l.countField.width, l.tableAt, bytes)) return true;
  const auto limit = static_cast<std::uint64_t>(fileSize);
  if (l.hasPos() && cutOff(l, table, l.posAt, l.posWidth, l.sizeAt, l.sizeWidth, limit / static_cast<std::uint64_t>(l.posUnit))) {
    return true;
  }
  const std::int64_t unit = l.sizeIsEnd ? l.posUnit : l.sizeUnit;
  return l.hasSize() && cutOff(l, table, l.sizeAt, l.sizeWidth, l.posAt, l.posWidth, limit / static_cast<std::uint64_t>(unit));
}

Fit measure(const Layout& l, const ElementList& elements, std::int64_t fileSize) {
  Fit f;
  std::vector<const Element*> in;
  for (const Element& e : elements) {
    if (e.pos < 0 || e.pos > fileSize || (e.size > 0 && e.size > fileSize - e.pos) || e.size < 0) {
      ++f.outside;
    } else if (e.size == 0) {
      ++f.empty;
    } else {
      in.push_back(&e);
      if (onTable(l, e)) ++f.onTable;
    }
  }
  f.elements = static_cast<std::int64_t>(in.size());
  std::int64_t reach = 0;  // end of the bytes covered so far
  std::int64_t gaps[8] = {};
  for (std::size_t k = 0; k < in.size(); ++k) {
    const Element& e = *in[k];
    const std::int64_t end = e.pos + e.size;
    f.covered += std::max<std::int64_t>(0, end - std::max(reach, e.pos));
    reach = std::max(reach, end);
    if (k + 1 == in.size()) break;
    const Element& n = *in[k + 1];
    const std::int64_t gap = n.pos - end;
    if (n.pos == e.pos && n.size == e.size) {
      ++f.twins;
    } else if (gap == 0) {
      ++f.backToBack;
    } else if (gap > 0 && gap <= kSmallGap) {
      ++f.smallGaps;
      ++gaps[gap];
    } else if (gap < 0) {
      ++f.overlaps;
    } else {
      // The largest alignment the next element starts on; the gap is padding
      // when it is shorter than that.
      int a = 16;
      while (a < 65536 && n.pos % (2 * a) == 0) a *= 2;
      if (n.pos % a == 0 && gap < a) {
        ++f.aligned;
        f.alignment = std::max(f.alignment, a);
      } else {
        ++f.holes;
      }
    }
  }
  f.usualGap = *std::max_element(gaps, gaps + 8);
  return f;
}

namespace {

/// The bytes in front of a file's first table or element: its header.
constexpr std::int64_t kHeadBytes = 64;

/// Whether the table and its elements leave no more than a few bytes of the
/// file uncovered from the first header bytes on: few elements can do that
/// by chance only to the byte.
bool tilesFile(const Layout& l, const ElementList& elements, std::int64_t fileSize) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans = {{l.tableAt, l.tableAt + l.tableBytes()}};
  for (const Element& e : elements) {
    if (e.size > 0 && e.pos >= 0 && e.pos <= fileSize && e.size <= fileSize - e.pos) spans.emplace_back(e.pos, e.pos + e.size);
  }
  std::sort(spans.begin(), spans.end());
  if (spans.front().first > kHeadBytes) return false;
  std::int64_t reach = spans.front().first;
  for (const auto& [from, to] : spans) {
    if (from > reach + kSmallGap) return false;
    reach = std::max(reach, to);
  }
  return reach + kSmallGap >= fileSize;
}

/// The most a table of fewer than kFewRecords records scores: below the
/// tables whose many elements fit.
constexpr double kFewMost = 60;

/// The most a table of a few sizes that fill the rest of the file scores.
constexpr double kFewSizesMost = 80;

/// A table of a few records counts only where a header field names it and
/// another counts its records, its elements lie in the file clear of the
/// table, one behind the other without gaps (but terminators or padding),
/// and the last one ends with the file; then by the bytes it covers.
int fewScore(const Layout& l, const Fit& f, const ElementList& elements, std::int64_t fileSize) {
  if (!l.tableField || l.count != CountFrom::kField || l.countInBytes || !l.hasPos() || !l.hasSize() || l.base != 0) return 0;
  if (f.elements == 0 || f.outside > 0 || f.onTable > 0 || f.overlaps > 0 || f.twins > 0 || f.holes > 0 || f.aligned > 0) return 0;
  std::int64_t dataEnd = 0;
  for (const Element& e : elements) {
    if (e.size > 0) dataEnd = std::max(dataEnd, e.pos + e.size);
  }
  if (dataEnd > fileSize || fileSize - dataEnd > kSmallGap) return 0;
  const double cover = std::min(1.0, static_cast<double>(f.covered + l.tableBytes()) / static_cast<double>(fileSize));
  return static_cast<int>(kFewMost - 15 * (1 - cover) + 0.5);
}

}  // namespace

// The elements weigh most: that they lie in the file, fit one behind the
// other (back to back, with terminators, aligned) and cover it. What names
// the table and counts it adds only as far as the elements fit, so a run
// of numbers that merely point into the file scores low.
int scoreOf(const Layout& l, const ElementList& elements, std::int64_t fileSize, const Ends& ends) {
  const Fit f = measure(l, elements, fileSize);
  if (l.records < kFewRecords) return fewScore(l, f, elements, fileSize);
  const std::int64_t records = std::max<std::int64_t>(1, l.records);
  const double inside = static_cast<double>(f.elements + f.empty) / static_cast<double>(records);
  const std::int64_t pairs = f.elements - 1;
  double fit = 0;
  if (pairs > 0) {
    // Terminators or padding leave the same gap every time; gaps that vary
    // count half.
    const double good = static_cast<double>(f.backToBack + f.usualGap + f.aligned + f.twins) +
                        0.5 * static_cast<double>(f.smallGaps - f.usualGap) + 0.3 * static_cast<double>(f.holes);
    fit = good / static_cast<double>(pairs);
  }
  std::int64_t coverBytes = f.covered + l.tableBytes();
  if (!l.hasSize()) {
    // The last element runs to the end of the file whatever the table.
    const auto last = std::find_if(elements.rbegin(), elements.rend(), [&](const Element& e) { return e.pos < fileSize; });
    if (last != elements.rend()) coverBytes -= last->size;
    // Each element runs to the next one: they fit by construction. What
    // counts is that the positions rise in record order.
    std::int64_t rising = 0, steps = 0;
    for (std::size_t k = 1; k < elements.size(); ++k) ++steps;
    ElementList byRecord = elements;
    std::sort(byRecord.begin(), byRecord.end(),
              [](const Element& a, const Element& b) { return a.index < b.index; });
    for (std::size_t k = 1; k < byRecord.size(); ++k) {
      if (byRecord[k].pos > byRecord[k - 1].pos) ++rising;
    }
    // Rising runs of a few numbers are common in any bytes: positions alone
    // count fully only over many records.
    const double many = std::min(1.0, static_cast<double>(steps) / 64.0);
    fit = steps > 0 ? 0.6 * many * static_cast<double>(rising) / static_cast<double>(steps) : 0;
    // Elements that all end with one byte are texts and their terminators.
    if (ends.looked >= 8 && 10 * ends.usual >= 9 * ends.looked) {
      fit = std::max(fit, 0.75 * static_cast<double>(ends.usual) / static_cast<double>(ends.looked));
    }
  } else if (!l.hasPos()) {
    // Sizes alone place the elements behind the table: they must end with
    // the file, or at least inside it.
    fit = f.outside == 0 && f.covered + l.tableAt + l.tableBytes() == fileSize ? 1.0 : 0.3;
  }
  const double cover = fileSize > 0 ? std::min(1.0, static_cast<double>(coverBytes) /
                                                        static_cast<double>(fileSize))
                                    : 0;
  const double named = l.tableField ? 15 : l.count == CountFrom::kInTable ? 12 : 6;
  const double counted = l.count == CountFrom::kNone ? 6 : 15;
  double score = 35 * fit + 20 * cover + (named + counted + 15 * inside) * fit;
  if (inside < 0.9) score *= inside;
  // A few elements fit by chance somewhere among the many layouts tried:
  // the fit counts fully from eight elements that fit on, or where a table
  // named and counted by the header and its elements tile the file.
  const std::int64_t fitting = f.backToBack + f.smallGaps + f.aligned + f.twins;
  const bool tiles = l.hasPos() && l.hasSize() && l.count != CountFrom::kNone && fitting + 1 == f.elements && tilesFile(l, elements, fileSize);
  // Sizes alone lie back to back whatever they are: what tells is that the
  // counted sizes add up to the rest of the file to the byte. Over a few
  // records that happens by chance among the sizes of another table, so
  // such a table stays below one whose positions fit too.
  const bool sizesFill = !l.hasPos() && l.count != CountFrom::kNone && fit == 1.0 && f.elements >= 4 && 4 * f.empty <= l.records;
  if (!tiles && sizesFill && fitting + 1 < 8) {
    score = std::min(score, kFewSizesMost);
  } else if (!tiles) {
    score *= std::min(1.0, static_cast<double>(fitting + 1) / 8.0);
  }
  // An element over the table (a section of no file bytes, say) is one
  // thing; many of them say the records are read wrong.
  if (f.onTable > 0) score *= std::max(0.5, 1.0 - 2.0 * static_cast<double>(f.onTable) / static_cast<double>(f.elements));
  // Elements that hold next to nothing of the file are not what it is made of.
  score *= std::min(1.0, 0.3 + 1.5 * cover);
  if (l.crossesPointer) score *= 0.6;
  // A table read whole ends where something else begins: the file's end,
  // an element, or a place a header field points to.
  const std::int64_t end = l.tableAt + l.tableBytes();
  const bool closed = l.endsAtPointer || end == fileSize ||
                      std::any_of(elements.begin(), elements.end(), [&](const Element& e) { return e.pos == end; });
  if (!closed) score *= 0.93;
  // So do the elements: at the file's end, the table, or a place a header
  // field points to; and a header field points to the start of an element
  // rather than into it.
  std::int64_t dataEnd = 0;
  for (const Element& e : elements) {
    if (e.size > 0 && e.pos >= 0 && e.pos < fileSize && e.size <= fileSize - e.pos) dataEnd = std::max(dataEnd, e.pos + e.size);
  }
  const auto near = [&](std::int64_t at) { return dataEnd <= at && at - dataEnd <= kSmallGap; };
  if (!l.dataEndsAtPointer && !near(fileSize) && !near(l.tableAt)) score *= 0.95;
  if (l.pointsInside) score *= 0.97;
  // Twins are few in a real table: records that mostly repeat one another
  // are read from the wrong bytes.
  if (f.elements > 0) score *= std::min(1.0, 1.5 * static_cast<double>(f.elements - f.twins) / static_cast<double>(f.elements));
  return std::clamp(static_cast<int>(score + 0.5), 0, 100);
}

Evidence weigh(const Layout& l, const ElementList& elements, std::int64_t fileSize, const Ends& ends) {
  const Fit f = measure(l, elements, fileSize);
  Evidence ev{scoreOf(l, elements, fileSize, ends), {whereLine(l), countLine(l), recordLine(l), fitLine(f, fileSize)}};
  if (!l.hasSize() && ends.looked > 0) {
    ev.lines.push_back(text("  %lld of %lld elements looked at end with the byte %02llX", ends.usual, ends.looked, ends.byte));
  }
  if (l.noDups) ev.lines.push_back("  records that repeat a position are read once");
  return ev;
}

}  // namespace dataport::guess
