/*
 * Feeds word lists to guessRequest and compares the file it returns, "no guess", or the Failure
 * text.
 */
#include "dataport/modes/guess/guess_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataport/failure.h"

namespace dataport::guess {
namespace {

/// The file, or the refusal's text.
std::string outcome(std::vector<std::string> words) {
  // guessRequest starts at argv[1], so the first word stands for the program.
  words.insert(words.begin(), "dataport");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  try {
    const std::optional<std::string> file = guessRequest(static_cast<int>(words.size()), argv.data());
    return file ? "file " + *file : "no guess";
  } catch (const Failure& f) {
    return f.text;
  }
}

TEST(GuessRequest, TakesOneFileAndNothingElse) {
  // Only the word right after "-guess" is its file, even "-x"; any other word, in front of it or
  // behind, is refused, and the first of them in line order is named.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-guess", "a.bin"}, "file a.bin"},
      {{"-guess", "-x"}, "file -x"},  // the word after -guess is its file
      {{"4440", "a.bin"}, "no guess"},
      {{"-guess"}, "-guess:error parse\n"},
      {{"-guess", ""}, "-guess:error parse\n"},
      {{"-q", "-guess", "a.bin"}, "-guess:cannot be used with -q\n"},
      {{"-guess", "a.bin", "b.bin", "-q"}, "-guess:cannot be used with b.bin\n"},
      {{"-guess", "a.bin", "-guess"}, "-guess:cannot be used with -guess\n"},
      {{"-d", "-guess", "a.bin"}, "-guess:cannot be used with -d\n"},
  };
  for (const auto& [words, want] : cases) EXPECT_EQ(outcome(words), want) << words.size();
}

}  // namespace
}  // namespace dataport::guess
