#pragma once
// The PO file of gettext, as dataport writes and reads it.
//
// Written: a header entry that declares UTF-8 and names the data file, then
// one entry per element:
//
//   # a translator's comment    (when there is one)
//   #. 12 bytes                 the element's length
//   #: data.bin:4096            where it lies (when it lies in a data file)
//   #, fuzzy                    (a guess)
//   #| msgid "old"              (the source the guess was made for)
//   msgctxt "7"                 its id: equal texts stay distinct entries
//   msgid "text"
//   msgstr ""
//
// Read: the entries in any order, each with its msgctxt as id; strings may
// be split over several quoted lines and use the C escapes that msgfmt
// accepts (\n \t \r \a \b \f \v \\ \" \', octal, \x). "#, fuzzy" marks a
// guess, "#| msgid" gives the previous source and "# " lines the translator's
// comment; obsolete entries ("#~") and the other comments are ignored; the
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

/// The entry as an obsolete one ("#~" before each line of it): kept for the
/// translator, read by no tool as a string of the file.
std::string poObsolete(const Entry& e);
/// The text as one PO string literal, quotes included, in the C escapes
/// that msgfmt reads (a line break is \n).
std::string poQuoted(std::string_view text);
/// Whether the text reads as a PO file: its first line that is not blank is
/// a comment, a msgctxt or a msgid.
bool looksLikePo(std::string_view text);

/// The entries of the PO text of the file `name`. Throws Failure
/// "NAME:LINE: cannot read this line\n" and "NAME:LINE: plural entries are
/// not supported\n".
std::vector<Entry> readPo(const std::string& name, std::string_view text);

/// The obsolete entries of a PO text.
struct Obsolete {
  std::vector<Entry> entries;  ///< each read as readPo reads a live entry
  std::vector<std::string> unread;  ///< those that do not read so, as written
};
/// The obsolete entries ("#~") of the PO text of the file `name`.
Obsolete readPoObsolete(const std::string& name, std::string_view text);

}  // namespace dataport::exchange
