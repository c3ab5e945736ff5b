#include "dataport/exchange/csv_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "dataport/exchange/line_error.h"

namespace dataport::exchange {
namespace {

std::string csvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (const char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string_view trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

/// Reads the text record by record; `line` is where the record began.
class CsvRecords {
 public:
  CsvRecords(const std::string& name, std::string_view text) : name_(name), text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
  }

  /// The next record's fields; false at the end of the text.
  bool next(std::vector<std::string>& fields, std::int64_t& line) {
    if (at_ >= text_.size()) return false;
    fields.clear();
    line = line_;
    for (;;) {
      fields.emplace_back();
      std::string& f = fields.back();
      if (at_ < text_.size() && text_[at_] == '"') {
        quotedField(f, line);
      } else {
        while (at_ < text_.size() && text_[at_] != ',' && !lineEndAt()) f += text_[at_++];
      }
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && !lineEndAt()) throw lineError(name_, line, "cannot read this line");
      skipLineEnd();
      return true;
    }
  }

 private:
  bool lineEndAt() const {
    return text_[at_] == '\n' || (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
  }
  void skipLineEnd() {
    if (at_ < text_.size() && text_[at_] == '\r') ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    ++line_;
  }
  // Inside the quotes a doubled quote is one quote; a line break (CR LF or
  // LF) is an LF and counts as a line.
  void quotedField(std::string& f, std::int64_t line) {
    for (++at_;;) {
      if (at_ >= text_.size()) throw lineError(name_, line, "cannot read this line");
      const char c = text_[at_];
      if (c == '"') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          f += '"';
          at_ += 2;
          continue;
        }
        ++at_;
        return;
      }
      if (lineEndAt()) {
        skipLineEnd();
        f += '\n';
        continue;
      }
      f += c;
      ++at_;
    }
  }

  const std::string& name_;
  std::string_view text_;
  std::size_t at_ = 0;
  std::int64_t line_ = 1;
};

}  // namespace

std::string csvHead() { return "\xEF\xBB\xBFid,source,target,bytes\r\n"; }

std::string csvRow(const Entry& e) {
  return std::to_string(e.id) + "," + csvField(e.source) + "," + csvField(e.target) + "," +
         (e.bytes >= 0 ? std::to_string(e.bytes) : std::string()) + "\r\n";
}

std::vector<Entry> readCsv(const std::string& name, std::string_view text) {
  CsvRecords records(name, text);
  std::vector<std::string> fields;
  std::int64_t line = 1;
  std::optional<std::size_t> id, source, target;
  if (records.next(fields, line)) {
    for (std::size_t k = fields.size(); k-- > 0;) {
      const std::string_view col = trimmed(fields[k]);
      if (col == "id") id = k;
      if (col == "source") source = k;
      if (col == "target") target = k;
    }
  }
  if (!id || !source || !target) {
    throw lineError(name, 1, "the first row needs the columns id, source and target");
  }
  std::vector<Entry> entries;
  while (records.next(fields, line)) {
    bool filled = false;
    for (const std::string& f : fields) filled = filled || !f.empty();
    if (!filled) continue;
    fields.resize(std::max({fields.size(), *id + 1, *source + 1, *target + 1}));
    Entry e;
    e.id = parseId(trimmed(fields[*id]));  // blanks around it allowed
    if (e.id < 0) throw lineError(name, line, "cannot read this line");
    e.source = std::move(fields[*source]);
    e.target = std::move(fields[*target]);
    e.line = line;
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace dataport::exchange
