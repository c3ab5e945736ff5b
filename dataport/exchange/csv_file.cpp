#include "dataport/exchange/csv_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "dataport/exchange/line_error.h"
#include "dataport/exchange/po_file.h"

namespace dataport::exchange {
namespace {

// A CR right before an LF would read back as part of the line break: it is
// written as the byte it stands for, "<$0D>", which import reads as that
// byte. (An element's own text has its CRs so already.)
std::string csvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') q += '"';
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') q += "<$0D>";
    else q += s[i];
  }
  q += '"';
  return q;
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

/// Where the first row puts the columns (the first of equal names).
struct Columns {
  std::optional<std::size_t> id, source, target, note;
  bool complete() const { return id && source && target; }
};

Columns columnsOf(const std::vector<std::string>& fields) {
  Columns c;
  for (std::size_t k = fields.size(); k-- > 0;) {
    const std::string_view col = trimmed(fields[k]);
    if (col == "id") c.id = k;
    if (col == "source") c.source = k;
    if (col == "target") c.target = k;
    if (col == "note") c.note = k;
  }
  return c;
}

constexpr std::string_view kFuzzy = "fuzzy: ";

/// The note: the comment lines, the previous source, and last the
/// translation that is only a guess (which has no column of its own).
std::string noteOf(const Entry& e) {
  std::string note = e.comment;
  const auto line = [&](const std::string& text) {
    if (!note.empty()) note += '\n';
    note += text;
  };
  if (!e.previous.empty()) line("previous source: " + poQuoted(e.previous));
  if (e.fuzzy && !e.target.empty()) line(std::string(kFuzzy) + e.target);
  return note;
}

/// Reads a note as noteOf writes it: an untranslated row whose note has a
/// line that begins "fuzzy: " gets the rest of the note as its guess.
void takeNote(Entry& e, std::string note) {
  std::size_t at = 0;
  if (!note.starts_with(kFuzzy)) {
    std::string line = "\n";
    line += kFuzzy;
    at = note.find(line);
    if (at != std::string::npos) ++at;  // the line's beginning
  }
  if (at == std::string::npos || !e.target.empty()) {
    e.comment = std::move(note);
    return;
  }
  e.target = note.substr(at + kFuzzy.size());
  e.fuzzy = true;
  e.comment = note.substr(0, at > 0 ? at - 1 : 0);
}

}  // namespace

std::string csvHead(bool notes) {
  return notes ? "\xEF\xBB\xBFid,source,target,bytes,note\r\n" : "\xEF\xBB\xBFid,source,target,bytes\r\n";
}

std::string csvRow(const Entry& e, bool notes) {
  std::string row = std::to_string(e.id) + "," + csvField(e.source) + "," +
                    csvField(e.fuzzy ? std::string() : e.target) + "," +
                    (e.bytes >= 0 ? std::to_string(e.bytes) : std::string());
  if (notes) row.append(",").append(csvField(noteOf(e)));
  return row + "\r\n";
}

bool looksLikeCsv(std::string_view text) {
  const std::string name;
  CsvRecords records(name, text);
  std::vector<std::string> fields;
  std::int64_t line = 1;
  try {
    return records.next(fields, line) && columnsOf(fields).complete();
  } catch (const Failure&) {
    return false;
  }
}

std::vector<Entry> readCsv(const std::string& name, std::string_view text) {
  CsvRecords records(name, text);
  std::vector<std::string> fields;
  std::int64_t line = 1;
  Columns c;
  if (records.next(fields, line)) c = columnsOf(fields);
  if (!c.complete()) {
    throw lineError(name, 1, "the first row needs the columns id, source and target");
  }
  std::vector<Entry> entries;
  while (records.next(fields, line)) {
    bool filled = false;
    for (const std::string& f : fields) filled = filled || !f.empty();
    if (!filled) continue;
    fields.resize(std::max({fields.size(), *c.id + 1, *c.source + 1, *c.target + 1, c.note.value_or(0) + 1}));
    Entry e;
    e.id = parseId(trimmed(fields[*c.id]));  // blanks around it allowed
    if (e.id < 0) throw lineError(name, line, "cannot read this line");
    e.source = std::move(fields[*c.source]);
    e.target = std::move(fields[*c.target]);
    if (c.note) takeNote(e, std::move(fields[*c.note]));
    e.line = line;
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace dataport::exchange
