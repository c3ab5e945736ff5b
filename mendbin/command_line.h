// mendbin: the program's steps: main, the command line, the run of a
// listing, making a patch, the forms of patch and the messages.
#pragma once
// The command line of mendbin:
//
//   mendbin DIFF_FILE FILE_TO_PATCH [-n] [-r] [-c]   apply a listing or a patch
//   mendbin -m OLD NEW [OUT]                         make one
//
// With fewer than two arguments the usage text, with "--version" alone the
// version.

#include <optional>
#include <string>
#include <vector>

#include "mendbin/listing/patcher.h"

namespace mendbin {

/// The usage text, printed to standard output when fewer than two arguments
/// are given.
extern const char kUsage[];

/// "mendbin VERSION\n", printed for the one argument "--version".
std::string versionLine();

/// Settings from the option words, arguments 3 and 4 of argv (those present).
/// An option word has n, r or c as its second character (lower case; only
/// that character counts, so "-rn" and "/r" are -r): n turns verification
/// off, r turns revert on, c asks for a check only. Returns the first word
/// that is no option word, or a fifth argument, in `refused`; then the
/// settings are not to be used.
Settings readOptionWords(int argc, const char* const* argv, std::optional<std::string>& refused);

/// "ERROR: unknown option : WORD\n"
std::string unknownOptionMessage(const std::string& word);

/// The files of "-m OLD NEW [OUT]": words after "-m". `out` is empty for
/// standard output.
struct MakeWords {
  std::string oldPath;
  std::string newPath;
  std::string outPath;
};

/// True when argv[1] asks to make a listing or patch.
bool isMakeCommand(int argc, const char* const* argv);

/// Reads "-m OLD NEW [OUT]". Returns the error message for a line that lacks
/// NEW, has a word after OUT or an empty word for a file; empty when `words`
/// is filled.
std::string readMakeWords(int argc, const char* const* argv, MakeWords& words);

}  // namespace mendbin
