#pragma once
// A guessed command checked by dataport itself: its words parsed as the
// command line is, the header read by the reader that split uses.

#include <optional>
#include <string>
#include <vector>

#include "dataport/header/element.h"

namespace dataport::guess {

/// The elements the split command `words` ("dataport", htype, file, ...)
/// would read, sorted as split takes them; nullopt when dataport refuses the
/// command or cannot read its header. Prints nothing.
std::optional<ElementList> readByCommand(const std::vector<std::string>& words);

}  // namespace dataport::guess
