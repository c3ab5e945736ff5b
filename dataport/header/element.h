#pragma once
// One element of a data file and the list of them.

#include <cstdint>
#include <string>
#include <vector>

namespace dataport {

/// One element: where it lies, how long it is, and which header record (or
/// which element found in a DFile or numbered files) it came from.
struct Element {
  std::int64_t pos = 0;
  std::int64_t size = 0;
  std::int32_t index = -1;

  /// Ordered by pos, ties by index.
  friend bool operator<(const Element& a, const Element& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.index < b.index;
  }
};

using ElementList = std::vector<Element>;

/// New values for one header record: the file position and size it is to
/// hold (the header stores pos - pbase and size - shift).
struct RecordUpdate {
  std::int32_t record = -1;  ///< the record's number in the header
  std::int64_t pos = 0;
  std::int64_t size = 0;
  bool paired = false;       ///< it pairs with an edited element (traced when patched)
  bool withSize = true;      ///< false: only the position field is rewritten
  std::int64_t number = 0;   ///< the element number that a refusal names
};

/// "." followed by n in decimal, at least three digits: .000, .007, .1234.
std::string numberSuffix(std::int32_t n);

}  // namespace dataport
