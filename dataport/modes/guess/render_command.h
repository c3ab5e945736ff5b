#pragma once
// The split command of a guessed layout: the htype word and the option
// words that say where the table lies, how it counts and how a record holds
// its element, rendered from the Layout alone.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataport/modes/guess/layout.h"

namespace dataport::guess {

/// Whether this build of dataport has the option word (optionWords()).
using KnownWord = std::function<bool(std::string_view)>;

/// The six htype fields a layout fills (no record groups).
struct HtypeFields {
  int csize = 0, cskip = 0, psize = 0, pskip = 0, ssize = 0, sskip = 0;
};

/// The shortest htype word that gives exactly these fields; nullopt when a
/// field is negative or above 1295, or both widths are 0.
std::optional<std::string> htypeWord(const HtypeFields& f);

/// The words of `dataport HTYPE FILE FILE.txt OPTIONS...` that split `file`
/// by `layout` (a name that starts with "-" goes as "./NAME"); nullopt when
/// the layout needs an option word that `known` denies, or cannot be put in
/// an htype word.
std::optional<std::vector<std::string>> commandWords(const Layout& layout, const std::string& file,
                                                     const KnownWord& known);

/// The word as a POSIX shell reads it back: as it is when it holds only
/// safe characters, else in single quotes.
std::string shellQuote(std::string_view word);

/// The words quoted and joined by blanks.
std::string commandLine(const std::vector<std::string>& words);

}  // namespace dataport::guess
