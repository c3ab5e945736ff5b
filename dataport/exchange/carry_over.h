#pragma once
// Carrying the translations of an earlier translation file over to a new
// export of a data file ("-from").
//
// An id is a header record number: one string inserted near the start moves
// every later string to another id. So each new entry looks for its
// translation by id and then by its source text:
//  1. the earlier entry of the same id and the same source, when it has a
//     translation: taken as it is (its fuzzy mark, previous source and
//     comment too); else an obsolete entry of the earlier file so (a
//     string that came back), as it is;
//  2. else the earlier entries of the same source (any id) whose translation
//     is not fuzzy: when they all agree, that translation, not fuzzy; when
//     they differ, the one of the nearest id (the lower id on a tie), fuzzy,
//     with a comment line for each other translation naming its ids;
//  3. else, when the earlier entry of the same id has a translation and its
//     source is no new entry's (the text was changed, not moved), that
//     translation, fuzzy, with the old source as the previous source;
//  4. else none: the entry stays untranslated.
// An earlier translation that went into no new entry is left over, for the
// caller to keep (obsolete PO entries, a CSV file of its own), and so is
// each obsolete entry that did not come back, unless a new entry has its id
// and source (the file would hold that string twice).

#include <cstdint>
#include <string>
#include <vector>

#include "dataport/exchange/entry.h"

namespace dataport::exchange {

/// What a carry did, entry by entry; every new entry counts once, in the
/// first of byId, byText, fuzzy, untranslated that fits it.
struct CarryCounts {
  std::int64_t byId = 0;          ///< rule 1, not fuzzy
  std::int64_t byText = 0;        ///< rule 2, all agreeing
  std::int64_t fuzzy = 0;         ///< carried as a guess, by any rule
  std::int64_t untranslated = 0;  ///< no translation
  std::int64_t obsolete = 0;      ///< earlier translations left over
};

struct Carried {
  CarryCounts counts;
  std::vector<Entry> leftOver;  ///< the entries first, then the obsolete ones
  /// Obsolete PO entries of the earlier file that read as no entry, as they
  /// were written; the caller keeps them (and counts them) where it can.
  std::vector<std::string> unread;
};

/// Gives each entry of `fresh` (untranslated, as split writes them) its
/// translation from the entries `earlier` and the obsolete entries
/// `obsolete` of the earlier file by the rules above.
Carried carryOver(std::vector<Entry>& fresh, const std::vector<Entry>& earlier,
                  const std::vector<Entry>& obsolete);

/// "N carried over, M carried over by text (ids moved), F marked fuzzy, U
/// untranslated, O obsolete\n".
std::string carrySummary(const CarryCounts& c);

}  // namespace dataport::exchange
