#pragma once
// The search for header tables: every place the file's first bytes point to
// or count, every record size up to 256 bytes, every field of a record that
// can hold positions, sizes or end positions in the file, in either byte
// order and in the usual units. Each candidate is decoded from a window of
// the file and weighed; the best are kept.

#include <vector>

#include "dataport/modes/guess/file_sample.h"
#include "dataport/modes/guess/layout.h"

namespace dataport::guess {

struct Candidate {
  Layout layout;
  int score = 0;  ///< as weighed on the decoded records
};

/// The largest record the search tries.
inline constexpr int kMaxRecord = 256;

/// Candidates of at least `floor` points, best first, at most `keep`.
std::vector<Candidate> searchTables(const FileSample& file, int floor, std::size_t keep);

}  // namespace dataport::guess
