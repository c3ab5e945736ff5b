#pragma once
// The guesses the mode prints: the search's best candidates, each rendered
// as a command, read by dataport's own header reader, weighed on what that
// reader gives, and kept once per distinct list of elements.

#include <string>
#include <vector>

#include "dataport/modes/guess/file_sample.h"
#include "dataport/modes/guess/layout.h"
#include "dataport/modes/guess/render_command.h"

namespace dataport::guess {

/// The most guesses printed.
inline constexpr std::size_t kMaxGuesses = 5;
/// A guess below this score is no guess.
inline constexpr int kShowFloor = 40;

struct Guess {
  Layout layout;
  std::vector<std::string> words;  ///< the split command
  int score = 0;
  std::vector<std::string> evidence;
};

/// At most kMaxGuesses guesses of kShowFloor or more, best first; two that
/// give the same elements are one, the shorter command kept.
std::vector<Guess> bestGuesses(const FileSample& file, const KnownWord& known);

}  // namespace dataport::guess
