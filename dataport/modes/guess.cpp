// Guessing mode: the header tables a file holds, as ready-to-run split
// commands, best first, each with the evidence for it.

#include <algorithm>
#include <string>

#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/io/file_helpers.h"
#include "dataport/job.h"
#include "dataport/modes/guess/best_guesses.h"
#include "dataport/options.h"

namespace dataport {

void Job::guessLayouts() {
  requireInput(iname);
  const guess::FileSample file(disk, iname, io::fileSize(disk, iname));
  const std::vector<std::string_view> words = optionWords();
  const auto known = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };

  const std::vector<guess::Guess> guesses = guess::bestGuesses(file, known);
  if (guesses.empty()) throw Failure(iname + ": no header table found\n");

  for (std::size_t k = 0; k < guesses.size(); ++k) {
    const guess::Guess& g = guesses[k];
    io::out("guess %llu of %llu, score %d: %s\n", static_cast<unsigned long long>(k + 1),
            static_cast<unsigned long long>(guesses.size()), g.score, guess::commandLine(g.words).c_str());
    for (const std::string& line : g.evidence) io::out("%s\n", line.c_str());
  }
}

}  // namespace dataport
