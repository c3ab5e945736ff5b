#pragma once
// The command line of the guessing mode: "-guess FILE" and nothing else.

#include <optional>
#include <string>

namespace dataport::guess {

/// The FILE of "-guess FILE" when the word "-guess" stands on the command
/// line; nullopt when it does not. Throws Failure("-guess:cannot be used
/// with WORD\n") naming the first other word in line order, and
/// Failure("-guess:error parse\n") when no file name follows "-guess".
std::optional<std::string> guessRequest(int argc, char** argv);

}  // namespace dataport::guess
