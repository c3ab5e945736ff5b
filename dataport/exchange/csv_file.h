#pragma once
// The CSV file that spreadsheets read (RFC 4180), as dataport writes and
// reads it.
//
// Written: UTF-8 with a byte order mark (spreadsheets need it to see
// UTF-8), CR LF between records, the first row "id,source,target,bytes",
// then one row per element. A field is quoted when it holds a comma, a
// quote or a line break, and its quotes are doubled; a line break inside a
// field is an LF.
//
// Read: the columns by the names of the first row, in any order (others
// ignored; id, source and target needed, bytes optional), with or without
// the byte order mark, with CR LF or LF (also inside quoted fields, where
// CR LF reads as LF). Rows with no field filled are skipped.

#include <string>
#include <string_view>
#include <vector>

#include "dataport/exchange/entry.h"

namespace dataport::exchange {

/// The byte order mark and the first row.
std::string csvHead();
/// One row.
std::string csvRow(const Entry& e);

/// The rows of the CSV text of the file `name`. Throws Failure
/// "NAME:LINE: cannot read this line\n" and "NAME:1: the first row needs
/// the columns id, source and target\n".
std::vector<Entry> readCsv(const std::string& name, std::string_view text);

}  // namespace dataport::exchange
