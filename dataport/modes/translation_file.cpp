// The text of a run as a translation file ("-fmt po", "-fmt csv") instead of
// a DFile.
//
// Going out, an element's text is exactly what the DFile would hold for it:
// the copy engine writes it into a scratch file (trimming, table conversion
// and padding as ever), and the translation file gets it escaped as text
// (exchange/text_escape.h), with its id, its length and where it lies.
//
// Coming back, every entry's chosen text (the translation, or the source
// when there is none) is unescaped into the scratch file, the texts back to
// back; the modes then copy the elements from there as from a DFile without
// separators, through the table in the usual direction.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dataport/copy/copy_element.h"
#include "dataport/exchange/exchange_file.h"
#include "dataport/exchange/text_escape.h"
#include "dataport/failure.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/io/file_status.h"
#include "dataport/job.h"
#include "dataport/table/hex_table.h"

namespace dataport {

bool Job::hexText() const { return hextable != nullptr && tblreverse == 0; }

const std::string& Job::scratchName() {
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

std::vector<std::uint8_t> Job::elementText(const std::string& file, std::int64_t pos,
                                           std::int64_t size) {
  const std::string& tmp = scratchName();
  std::int64_t written = 0;
  const std::int64_t length = copyElement(*this, file, tmp, pos, 0, size, "wb", tblname.has_value(),
                                          static_cast<int>(tblreverse), written, blockkind, block,
                                          fill);
  std::vector<std::uint8_t> text(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  if (!text.empty() && io::readAt(disk, tmp, text.data(), 0, length) != length) {
    throw Failure(io::readProblem(disk, tmp) + "Error: coping data\n");
  }
  return text;
}

void Job::writeTexts(const std::vector<TextPiece>& pieces, const std::string& project) {
  inputs.refuse(oname);
  mustWriteAt(oname, nullptr, 0, 0, omode.c_str());
  const auto put = [&](const std::string& text) {
    mustWriteAt(oname, reinterpret_cast<const std::uint8_t*>(text.data()), 0, std::ssize(text), "ab");
  };
  if (ostart == 0) put(exchange::fileHead(textform, project));
  for (const TextPiece& p : pieces) {
    exchange::Entry e;
    e.id = p.id;
    e.source = exchange::escapeText(elementText(p.file, p.pos, p.size), hexText());
    e.bytes = p.size;
    e.place = p.place;
    put(exchange::fileEntry(textform, e));
  }
}

std::vector<exchange::Entry> Job::readTexts() {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(io::fileSize(disk, iname), 0)));
  if (io::readAt(disk, iname, bytes.data(), 0, std::ssize(bytes)) != std::ssize(bytes)) {
    const std::string problem = io::readProblem(disk, iname);
    throw Failure(!problem.empty() ? problem : iname + ":cannot read file: unexpected end of file\n");
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<exchange::Entry> entries = exchange::readEntries(textform, iname, text);
  textsummary = exchange::summaryLine(entries);
  return entries;
}

void Job::loadTexts() {
  std::vector<exchange::Entry> entries = readTexts();
  if (entries.empty()) throw Failure("Error: no element found in " + iname + "\n");
  std::sort(entries.begin(), entries.end(),
            [](const exchange::Entry& a, const exchange::Entry& b) { return a.id < b.id; });
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].id != static_cast<std::int32_t>(k)) {
      throw Failure(iname + ": no entry for " + std::to_string(k) + "\n");
    }
  }
  const std::string& tmp = scratchName();
  mustWriteAt(tmp, nullptr, 0, 0, "wb");
  Element e{0, 0, 0};
  for (const exchange::Entry& entry : entries) {
    const std::vector<std::uint8_t> bytes = exchange::unescapeText(entry.chosen(), hexText());
    e.size = std::ssize(bytes);
    mustWriteAt(tmp, bytes.data(), 0, e.size, "ab");
    elements.push_back(e);
    e.pos += e.size;
    ++e.index;
  }
  iname = tmp;
  placeScanned();
}

void Job::scanTextFile() { textform == exchange::TextForm::kDFile ? scanDFile() : loadTexts(); }

}  // namespace dataport
