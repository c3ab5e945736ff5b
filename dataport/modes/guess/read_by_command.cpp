/*
 * Runs a guessed command through Job's parsing and header reading with "-q" appended and a Hush
 * held, turning any Failure into nullopt.
 */
#include "dataport/modes/guess/read_by_command.h"

#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/job.h"

namespace dataport::guess {

std::optional<ElementList> readByCommand(const std::vector<std::string>& words) {
  std::vector<std::string> line = words;
  line.emplace_back("-q");
  std::vector<char*> args;
  for (std::string& w : line) args.push_back(w.data());
  args.push_back(nullptr);
  const io::Hush hush;
  try {
    Job job(static_cast<int>(line.size()), args.data());
    job.readHeader(false);
    return std::move(job.elements);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace dataport::guess
