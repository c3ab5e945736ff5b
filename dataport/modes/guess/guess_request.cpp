/*
 * Finds the first "-guess" after the program name, refuses every other word except the one right
 * after it, and returns that word as the file.
 */
#include "dataport/modes/guess/guess_request.h"

#include <string_view>

#include "dataport/failure.h"

namespace dataport::guess {

std::optional<std::string> guessRequest(int argc, char** argv) {
  int at = 0;
  for (int i = 1; i < argc && at == 0; ++i) {
    if (std::string_view(argv[i]) == "-guess") at = i;
  }
  if (at == 0) return std::nullopt;
  for (int i = 1; i < argc; ++i) {
    // A second "-guess" counts as an other word here.
    if (i != at && i != at + 1) throw Failure(std::string("-guess:cannot be used with ") + argv[i] + "\n");
  }
  if (at + 1 >= argc || argv[at + 1][0] == '\0') throw Failure("-guess:error parse\n");
  return std::string(argv[at + 1]);
}

}  // namespace dataport::guess
