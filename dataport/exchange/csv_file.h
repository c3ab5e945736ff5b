#pragma once
// The CSV file that spreadsheets read (RFC 4180), as dataport writes and
// reads it.
//
// Written: UTF-8 with a byte order mark (spreadsheets need it to see
// UTF-8), CR LF between records, the first row "id,source,target,bytes",
// then one row per element. A field is quoted when it holds a comma, a
// quote or a line break, and its quotes are doubled; a line break inside a
// field is an LF. A fifth column "note", when asked for, holds the comment
// lines, the previous source ("previous source: \"...\"" as a PO string)
// and, last, a guess: a CSV has no fuzzy mark, so a translation that is
// only a guess stays out of "target" and its note ends "fuzzy: TEXT".
//
// Read: the columns by the names of the first row, in any order (others
// ignored; id, source and target needed, bytes and note optional), with or
// without the byte order mark, with CR LF or LF (also inside quoted fields,
// where CR LF reads as LF). Rows with no field filled are skipped. An empty
// target whose note has a line beginning "fuzzy: " reads as that guess.

#include <string>
#include <string_view>
#include <vector>

#include "dataport/exchange/entry.h"

namespace dataport::exchange {

/// The byte order mark and the first row; with `notes` the note column too.
std::string csvHead(bool notes);
/// One row; with `notes` its note too.
std::string csvRow(const Entry& e, bool notes);
/// Whether the text's first row names the columns id, source and target.
bool looksLikeCsv(std::string_view text);

/// The rows of the CSV text of the file `name`. Throws Failure
/// "NAME:LINE: cannot read this line\n" and "NAME:1: the first row needs
/// the columns id, source and target\n".
std::vector<Entry> readCsv(const std::string& name, std::string_view text);

}  // namespace dataport::exchange
