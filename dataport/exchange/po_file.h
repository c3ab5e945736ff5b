#pragma once
// The PO file of gettext, as dataport writes and reads it.
//
// Written: a header entry that declares UTF-8 and names the data file, then
// one entry per element:
//
//   #. 12 bytes                 the element's length
//   #: data.bin:4096            where it lies (when it lies in a data file)
//   msgctxt "7"                 its id: equal texts stay distinct entries
//   msgid "text"
//   msgstr ""
//
// Read: the entries in any order, each with its msgctxt as id; strings may
// be split over several quoted lines and use the C escapes that msgfmt
// accepts (\n \t \r \a \b \f \v \\ \" \', octal, \x). "#, fuzzy" marks a
// guess; obsolete entries ("#~") and the other comments are ignored; the
// header entry (msgid "" without msgctxt) is skipped.

#include <string>
#include <string_view>
#include <vector>

#include "dataport/exchange/entry.h"

namespace dataport::exchange {

/// The header entry for the data file `project`, with its blank line after.
std::string poHead(std::string_view project);
/// One entry (the translation empty unless given), with its blank line after.
std::string poEntry(const Entry& e);

/// The entries of the PO text of the file `name`. Throws Failure
/// "NAME:LINE: cannot read this line\n" and "NAME:LINE: plural entries are
/// not supported\n".
std::vector<Entry> readPo(const std::string& name, std::string_view text);

}  // namespace dataport::exchange
