#pragma once
// A translation file in the form the run chose ("-fmt"): its head, its
// entries, and reading it back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataport/exchange/entry.h"
#include "dataport/exchange/text_form.h"

namespace dataport::exchange {

/// What comes before the entries: the PO header entry naming `project`, or
/// the CSV byte order mark and first row (with `notes`, naming the note
/// column too). REQUIRES: form is not kDFile.
std::string fileHead(TextForm form, std::string_view project, bool notes);
/// One entry in the file's form (a CSV row with its note when `notes`).
/// REQUIRES: form is not kDFile.
std::string fileEntry(TextForm form, const Entry& e, bool notes);

/// The form of a translation file by its content, whatever its name: CSV
/// when its first row names the columns id, source and target, PO when its
/// first line that is not blank is a comment, msgctxt or msgid; none else.
std::optional<TextForm> formOfText(std::string_view text);

/// The entries of the file `name` holding `text`, in file order. Throws the
/// readers' Failures and "NAME:LINE: ID given twice\n" (at the second).
/// REQUIRES: form is not kDFile.
std::vector<Entry> readEntries(TextForm form, const std::string& name, std::string_view text);

/// The form of translation file that the start of a file (`head`, its
/// first few KiB) looks like: PO when its first line that is neither blank
/// nor a comment starts with msgid or msgctxt, CSV when its first row names
/// the columns id, source and target; kDFile for anything else.
TextForm lookalikeForm(std::string_view head);

/// The line that sums up what a file's entries hold: "N translated, M
/// untranslated, K fuzzy, L without an entry\n" (a guess with no
/// translation counts as untranslated; L is `withoutEntry`, the elements
/// the file gave no entry).
std::string summaryLine(const std::vector<Entry>& entries, std::int64_t withoutEntry);

}  // namespace dataport::exchange
