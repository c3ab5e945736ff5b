#include "dataport/modes/guess/render_command.h"

#include <algorithm>
#include <array>

namespace dataport::guess {
namespace {

char digit(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)); }

/// Which of the six fields each word length names, in character order.
struct Form {
  int length;
  std::array<int, 6> order;  ///< field numbers (0 csize .. 5 sskip); -1 ends
};

// Lengths 1 to 6 with one character per field, then 12 with two.
constexpr Form kForms[] = {
    {1, {2, -1, -1, -1, -1, -1}}, {2, {2, 3, -1, -1, -1, -1}}, {3, {2, 4, 5, -1, -1, -1}},
    {4, {0, 2, 4, 5, -1, -1}},    {5, {0, 2, 3, 4, 5, -1}},    {6, {0, 1, 2, 3, 4, 5}},
};

/// The record's fields in file order: the first one's offset, and the htype
/// fields from its first field on (its lead left out).
struct RecordFields {
  int lead = 0;
  HtypeFields f;
};

std::optional<RecordFields> recordFields(const Layout& l, bool rl) {
  RecordFields r;
  const bool both = l.hasPos() && l.hasSize();
  const bool sizeFirst = both && l.sizeAt < l.posAt;
  const int firstAt = !l.hasPos() ? l.sizeAt : sizeFirst ? l.sizeAt : l.posAt;
  const int firstWidth = firstAt == l.posAt ? l.posWidth : l.sizeWidth;
  int end = firstAt + firstWidth;
  int mid = 0;
  if (both) {
    const int secondAt = sizeFirst ? l.posAt : l.sizeAt;
    mid = secondAt - end;
    if (mid < 0) return std::nullopt;  // the fields overlap
    end = secondAt + (sizeFirst ? l.posWidth : l.sizeWidth);
  }
  if (firstAt < 0 || end > l.recordSize) return std::nullopt;
  r.lead = firstAt;
  // With "-rl" the lead is part of each record; without it the first
  // record's lead is skipped once and each record read from its first field.
  const int trailing = rl ? l.recordSize - end : l.recordSize - (end - firstAt);
  if (sizeFirst) {
    r.f = {0, 0, l.posWidth, trailing, l.sizeWidth, mid};
  } else if (both) {
    r.f = {0, 0, l.posWidth, mid, l.sizeWidth, trailing};
  } else if (l.hasPos()) {
    r.f = {0, 0, l.posWidth, trailing, 0, 0};
  } else {
    r.f = {0, 0, 0, 0, l.sizeWidth, trailing};
  }
  return r;
}

std::string number(std::int64_t v) { return std::to_string(v); }
std::string fieldWord(const FileField& f) { return number(f.off) + ":" + number(f.width); }

}  // namespace

std::optional<std::string> htypeWord(const HtypeFields& f) {
  const std::array<int, 6> v = {f.csize, f.cskip, f.psize, f.pskip, f.ssize, f.sskip};
  if (std::any_of(v.begin(), v.end(), [](int x) { return x < 0 || x > 1295; })) return std::nullopt;
  if (f.psize == 0 && f.ssize == 0) return std::nullopt;
  for (const Form& form : kForms) {
    std::array<bool, 6> named{};
    std::string word;
    bool fits = true;
    for (int k = 0; k < form.length; ++k) {
      const int field = form.order[static_cast<std::size_t>(k)];
      named[static_cast<std::size_t>(field)] = true;
      if (v[static_cast<std::size_t>(field)] >= 36) fits = false;
      word += digit(v[static_cast<std::size_t>(field)] % 36);
    }
    for (std::size_t k = 0; k < 6; ++k) {
      if (!named[k] && v[k] != 0) fits = false;
    }
    if (fits) return word;
  }
  std::string word;
  for (int x : v) {
    word += digit(x / 36);
    word += digit(x % 36);
  }
  return word;
}

std::optional<std::vector<std::string>> commandWords(const Layout& l, const std::string& file,
                                                     const KnownWord& known) {
  const bool sizeFirst = l.hasPos() && l.hasSize() && l.sizeAt < l.posAt;
  if (sizeFirst && !known("-sp")) return std::nullopt;
  // A count in bytes that this build cannot read names the records' number
  // itself: the command then holds for this file alone.
  const bool fixedCount = l.countInBytes && !known("-hcl");
  if (l.sizeIsEnd && !known("-pe")) return std::nullopt;
  if (l.noBytes && !known("-nb")) return std::nullopt;
  if (l.noDups && !known("-rd")) return std::nullopt;
  const bool rl = known("-rl");
  std::optional<RecordFields> rec = recordFields(l, rl);
  if (!rec) return std::nullopt;
  // Without "-rl" a lead is skipped once, in front of the first record: the
  // header's size then counts it, which only a table of sizes alone (its
  // elements placed behind the header) would feel.
  if (rec->lead > 0 && !rl && !l.hasPos()) return std::nullopt;
  HtypeFields f = rec->f;
  if (!rl) f.cskip = rec->lead;
  std::int64_t headerAt = l.tableAt;
  if (l.count == CountFrom::kInTable) {
    if (l.countField.width < 1 || l.countField.width > 4) return std::nullopt;
    f.csize = l.countField.width;
    headerAt -= l.countField.width;
  }
  const std::optional<std::string> htype = htypeWord(f);
  if (!htype) return std::nullopt;

  const std::string name = !file.empty() && file[0] == '-' ? "./" + file : file;
  std::vector<std::string> w = {"dataport", *htype, name, name + ".txt"};
  auto add = [&](const char* option, const std::string& value = {}) {
    w.emplace_back(option);
    if (!value.empty()) w.push_back(value);
  };
  if (l.tableField) {
    add("-hp", fieldWord(*l.tableField));
  } else if (headerAt != 0) {
    add("-hb", number(headerAt));
  }
  if (fixedCount) {
    add("-hc", number(l.records));
  } else if (l.count == CountFrom::kField) {
    add("-hcp", fieldWord(l.countField));
  }
  if (l.countInBytes && !fixedCount) add("-hcl");
  if (sizeFirst) add("-sp");
  if (rl && rec->lead > 0) add("-rl", number(rec->lead));
  if (l.sizeIsEnd) add("-pe");
  if (l.bigEndian) add("-be");
  if (l.posUnit != 1) add("-pu", number(l.posUnit));
  if (l.sizeUnit != 1) add("-su", number(l.sizeUnit));
  if (l.base != 0) add("-b", number(l.base));
  if (l.noBytes) add("-nb");
  if (l.noDups) add("-rd");
  return w;
}

std::string shellQuote(std::string_view word) {
  const bool safe = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./:=+,@%-").find(c) != std::string_view::npos;
  });
  if (safe) return std::string(word);
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string commandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line += shellQuote(w);
  }
  return line;
}

}  // namespace dataport::guess
