/*
 * Chooses between the PO and CSV forms when writing a head or an entry, recognising a text and
 * reading one. It also adds the checks both forms share: no id given twice, and a summary of what
 * a file holds. lookalikeForm makes a rougher guess from a file's first bytes, with a third
 * outcome, kDFile.
 */
#include "dataport/exchange/exchange_file.h"

#include <algorithm>
#include <unordered_map>

#include "dataport/exchange/csv_file.h"
#include "dataport/exchange/line_error.h"
#include "dataport/exchange/po_file.h"

namespace dataport::exchange {

// Any form other than kPo is written as CSV.
std::string fileHead(TextForm form, std::string_view project, bool notes) {
  return form == TextForm::kPo ? poHead(project) : csvHead(notes);
}

std::string fileEntry(TextForm form, const Entry& e, bool notes) {
  return form == TextForm::kPo ? poEntry(e) : csvRow(e, notes);
}

std::optional<TextForm> formOfText(std::string_view text) {
  // CSV is tried first; its test needs the first row to name id, source and target.
  if (looksLikeCsv(text)) return TextForm::kCsv;
  if (looksLikePo(text)) return TextForm::kPo;
  return std::nullopt;
}

std::vector<Entry> readEntries(TextForm form, const std::string& name, std::string_view text) {
  std::vector<Entry> entries = form == TextForm::kPo ? readPo(name, text) : readCsv(name, text);
  // Only the key matters; the second entry of an id is reported at its own line.
  std::unordered_map<std::int32_t, bool> seen;
  for (const Entry& e : entries) {
    if (!seen.emplace(e.id, true).second) {
      throw lineError(name, e.line, std::to_string(e.id) + " given twice");
    }
  }
  return entries;
}

TextForm lookalikeForm(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::string_view firstRow = head.substr(0, head.find('\n'));
  bool id = false, source = false, target = false;
  for (std::string_view row = firstRow; !row.empty();) {
    // A plain split on commas, with no quote handling, trimming only trailing CRs and spaces;
    // "id,source,target,bytes\r" gives kCsv.
    std::string_view cell = row.substr(0, row.find(','));
    row.remove_prefix(std::min(row.size(), cell.size() + 1));
    while (!cell.empty() && (cell.back() == '\r' || cell.back() == ' ')) cell.remove_suffix(1);
    id = id || cell == "id";
    source = source || cell == "source";
    target = target || cell == "target";
  }
  if (id && source && target) return TextForm::kCsv;
  while (!head.empty()) {
    const std::string_view line = head.substr(0, head.find('\n'));
    head.remove_prefix(std::min(head.size(), line.size() + 1));
    // Blank lines and '#' lines are skipped, and the first other line decides; a head with no such
    // line is kDFile.
    if (line.empty() || line == "\r" || line[0] == '#') continue;
    return line.starts_with("msgid ") || line.starts_with("msgctxt ") ? TextForm::kPo
                                                                       : TextForm::kDFile;
  }
  return TextForm::kDFile;
}

std::string summaryLine(const std::vector<Entry>& entries, std::int64_t withoutEntry) {
  long long translated = 0, untranslated = 0, fuzzy = 0;
  for (const Entry& e : entries) {
    // An empty target counts as untranslated even when marked fuzzy; withoutEntry is reported as
    // given.
    if (e.target.empty()) ++untranslated;
    else if (e.fuzzy) ++fuzzy;
    else ++translated;
  }
  return std::to_string(translated) + " translated, " + std::to_string(untranslated) +
         " untranslated, " + std::to_string(fuzzy) + " fuzzy, " + std::to_string(withoutEntry) +
         " without an entry\n";
}

}  // namespace dataport::exchange
