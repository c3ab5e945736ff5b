#include "dataport/modes/guess/file_sample.h"

#include <algorithm>

#include "dataport/failure.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"

namespace dataport::guess {

// A file that ends early under the reading (shrunk since it was measured)
// gives fewer bytes; a failing read ends the run naming the file.
std::vector<std::uint8_t> FileSample::read(std::int64_t off, std::int64_t count, std::int64_t most) const {
  if (off < 0 || off >= size_ || count <= 0 || most <= 0) return {};
  const std::int64_t n = std::min({count, most, size_ - off});
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  const std::int64_t got = io::readAt(disk_, name_, bytes.data(), off, n);
  if (got != n) {
    const std::string problem = io::readProblem(disk_, name_);
    if (!problem.empty()) throw Failure(problem);
  }
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return bytes;
}

}  // namespace dataport::guess
