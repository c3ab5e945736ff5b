#pragma once
// One string of a translation file (a PO entry, a CSV row).

#include <cstdint>
#include <string>
#include <string_view>

namespace dataport::exchange {

struct Entry {
  std::int32_t id = -1;   ///< the element's stable id
  std::string source;     ///< the element's text, as the file holds it (UTF-8)
  std::string target;     ///< its translation; empty: untranslated
  bool fuzzy = false;     ///< PO: marked "#, fuzzy" (the translation is a guess)
  std::int64_t bytes = -1;  ///< the element's length in bytes; -1: not given
  std::string place;      ///< "NAME:POS" where the element lies; empty: none
  std::int64_t line = 0;  ///< reading: the line where the entry begins
  /// The source the translation was made for, when that changed (PO "#|
  /// msgid"); empty: none.
  std::string previous;
  /// The translator's comment lines, LF between them (PO "# " lines; in a
  /// CSV the note, less its fuzzy translation).
  std::string comment;

  /// The text the element gets: the translation when there is one that is
  /// not a guess, else the source.
  const std::string& chosen() const { return target.empty() || fuzzy ? source : target; }
};

/// The id written as `text`: decimal digits only, at most ten of them, and
/// no more than INT32_MAX; -1 for anything else.
inline std::int32_t parseId(std::string_view text) {
  if (text.empty() || text.size() > 10) return -1;
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v > INT32_MAX ? -1 : static_cast<std::int32_t>(v);
}

}  // namespace dataport::exchange
