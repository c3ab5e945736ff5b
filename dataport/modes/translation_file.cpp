// The text of a run as a translation file ("-fmt po", "-fmt csv") instead of
// a DFile.
//
// Going out, an element's text is exactly what the DFile would hold for it:
// the copy engine writes it into a scratch file (trimming, table conversion
// and padding as ever), and the translation file gets it escaped as text
// (exchange/text_escape.h), with its id, its length and where it lies.
//
// Coming back, every entry's chosen text (the translation, or the source
// when there is none) is unescaped into a scratch file, the texts back to
// back; the modes then copy the elements from there as from a DFile without
// separators, through the table in the usual direction. An element's
// `index` is then its id: the header record it replaces in an import.

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataport/copy/copy_element.h"
#include "dataport/copy/element_text.h"
#include "dataport/exchange/exchange_file.h"
#include "dataport/exchange/line_error.h"
#include "dataport/exchange/text_escape.h"
#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/io/file_status.h"
#include "dataport/job.h"
#include "dataport/table/hex_table.h"

namespace dataport {

bool Job::hexText() const { return hextable != nullptr && tblreverse == 0; }

const std::string& Job::scratchName(std::unique_ptr<io::ScratchFile>& scratch) {
  if (!scratch) {
    auto made = std::make_unique<io::ScratchFile>(disk);
    if (const int code = made->create(); code != 0) {
      throw Failure("cannot create a temporary file in " + io::temporaryFolder() + ": " +
                    io::errorText(code) + "\n");
    }
    scratch = std::move(made);
  }
  return scratch->name();
}

// Copied one after another into the scratch file and read back in order:
// the files stay open, and the reads go forward.
std::vector<std::int64_t> Job::copyTexts(const std::vector<TextPiece>& pieces) {
  const std::string& tmp = scratchName(copyScratch);
  mustWriteAt(tmp, nullptr, 0, 0, "wb");
  std::vector<std::int64_t> lengths;
  for (const TextPiece& p : pieces) {
    std::int64_t written = 0;
    copyNumber = p.id;
    lengths.push_back(copyElement(*this, p.file, tmp, p.pos, 0, p.size, "ab", tblname.has_value(),
                                  static_cast<int>(tblreverse), written, blockkind, block, fill));
  }
  return lengths;
}

std::vector<std::uint8_t> Job::elementText(const std::string& file, std::int64_t pos,
                                           std::int64_t size) {
  const std::int64_t length = copyTexts({TextPiece{file, pos, size, 0, {}}})[0];
  return readBytes(*this, scratchName(copyScratch), 0, length);
}

// FILE of "-from" is read and carried, and every refusal made, before the
// first byte of an output is written.
void Job::writeTexts(const std::vector<TextPiece>& pieces, const std::string& project) {
  inputs.refuse(oname);
  if (fromname) requireInput(*fromname);
  std::vector<exchange::Entry> entries = exportedEntries(pieces);
  const exchange::Carried carried = fromname ? carryEarlier(entries) : exchange::Carried{};
  const bool notes = fromname.has_value();
  // The texts of the elements go to oname as a DFile's copies would: its
  // failed write is followed by the copy's error.
  elementOutputs.insert(oname);
  mustWriteAt(oname, nullptr, 0, 0, omode.c_str());
  if (ostart == 0) appendText(oname, exchange::fileHead(textform, project, notes));
  for (const exchange::Entry& e : entries) appendText(oname, exchange::fileEntry(textform, e, notes));
  if (fromname) keepLeftOver(carried);
}

std::vector<exchange::Entry> Job::exportedEntries(const std::vector<TextPiece>& pieces) {
  const std::vector<std::int64_t> lengths = copyTexts(pieces);
  const std::string& copied = scratchName(copyScratch);
  std::vector<exchange::Entry> entries(pieces.size());
  std::int64_t at = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    exchange::Entry& e = entries[k];
    e.id = pieces[k].id;
    e.source = exchange::escapeText(readBytes(*this, copied, at, lengths[k]), hexText());
    e.bytes = pieces[k].size;
    e.place = pieces[k].place;
    at += lengths[k];
  }
  return entries;
}

void Job::appendText(const std::string& name, const std::string& text) {
  mustWriteAt(name, reinterpret_cast<const std::uint8_t*>(text.data()), 0, std::ssize(text), "ab");
}

std::string Job::wholeText(const std::string& name) {
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(io::fileSize(disk, name), 0)), '\0');
  if (io::readAt(disk, name, reinterpret_cast<std::uint8_t*>(text.data()), 0, std::ssize(text)) !=
      std::ssize(text)) {
    const std::string problem = io::readProblem(disk, name);
    throw Failure(!problem.empty() ? problem : name + ":cannot read file: unexpected end of file\n");
  }
  return text;
}

std::vector<exchange::Entry> Job::readTexts() {
  return exchange::readEntries(textform, iname, wholeText(iname));
}

namespace {

/// Join and DFile split: the entries sorted by id, which must run from 0
/// without a gap.
void requireEveryId(const std::string& name, std::vector<exchange::Entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const exchange::Entry& a, const exchange::Entry& b) { return a.id < b.id; });
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].id != static_cast<std::int32_t>(k)) {
      throw Failure(name + ": no entry for " + std::to_string(k) + "\n");
    }
  }
}

}  // namespace

// Import: each id names the header record whose element split wrote under
// it, and the entry must have been made for that element's current text.
// The entries are put in the order of their records.
std::size_t Job::matchEntries(std::vector<exchange::Entry>& entries) {
  const std::size_t first = firstInRange(headerList, 0);
  std::unordered_map<std::int32_t, std::size_t> recordOf;
  for (std::size_t k = first; k < headerList.size(); ++k) {
    const bool leftOut = nodups && k > first && headerList[k - 1].pos == headerList[k].pos;
    if (!leftOut && posInRange(headerList[k].pos)) recordOf.emplace(headerList[k].index, k);
  }
  std::vector<std::pair<std::size_t, exchange::Entry>> byRecord;
  for (exchange::Entry& entry : entries) {
    const auto found = recordOf.find(entry.id);
    if (found == recordOf.end()) {
      throw exchange::lineError(iname, entry.line, "no element " + std::to_string(entry.id) + " in range");
    }
    const Element r = headerList[found->second];
    const io::Hush hush;  // the copy only reads the text; its trace would mislead
    const std::string now = exchange::escapeText(elementText(*ifile, r.pos, r.size), hexText());
    const std::string was =
        exchange::escapeText(exchange::unescapeText(entry.source, hexText()), hexText());
    if (now != was) {
      throw Failure(exchange::lineError(iname, entry.line, "the source text of " + std::to_string(entry.id) +
                                                                 " differs from the data file")
                        .text +
                    mismatchCause(entry, r));
    }
    byRecord.emplace_back(found->second, std::move(entry));
  }
  std::sort(byRecord.begin(), byRecord.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.clear();
  for (auto& [k, entry] : byRecord) entries.push_back(std::move(entry));
  return recordOf.size() - entries.size();
}

// The one cause tested: the file was exported without the run's table, so
// its source is the element's bytes as they stand.
std::string Job::mismatchCause(const exchange::Entry& entry, const Element& r) {
  if (!tblname) return {};
  const std::string plain = exchange::escapeText(readBytes(*this, *ifile, r.pos, r.size), false);
  if (plain != exchange::escapeText(exchange::unescapeText(entry.source, false), false)) return {};
  return iname + ": its source texts agree with the data file without the table: exported without " +
         (txname ? "-tx " : "-t ") + *tblname + "?\n";
}

void Job::loadTexts() {
  std::vector<exchange::Entry> entries = readTexts();
  if (entries.empty()) throw Failure("Error: no element found in " + iname + "\n");
  std::size_t withoutEntry = 0;
  if (ifile) {
    withoutEntry = matchEntries(entries);
  } else {
    requireEveryId(iname, entries);
  }
  textsummary = exchange::summaryLine(entries, static_cast<std::int64_t>(withoutEntry));
  const std::string& texts = scratchName(textScratch);
  mustWriteAt(texts, nullptr, 0, 0, "wb");
  Element e{0, 0, 0};
  for (const exchange::Entry& entry : entries) {
    const std::vector<std::uint8_t> bytes = exchange::unescapeText(entry.chosen(), hexText());
    e.size = std::ssize(bytes);
    e.index = entry.id;
    mustWriteAt(texts, bytes.data(), 0, e.size, "ab");
    elements.push_back(e);
    e.pos += e.size;
  }
  textfile = iname;
  iname = texts;
  placeScanned();
}

void Job::scanTextFile() { textform == exchange::TextForm::kDFile ? scanDFile() : loadTexts(); }

}  // namespace dataport
