#pragma once
// How well a table's elements fit the file they came from, as a score of 0
// to 100 and the lines that say why, in terms a hex viewer can check.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataport/header/element.h"
#include "dataport/modes/guess/layout.h"

namespace dataport::guess {

/// The most bytes between two elements that still count as a terminator or
/// padding.
inline constexpr std::int64_t kSmallGap = 7;

/// Tables of fewer records than this fit by chance too easily to be told by
/// how their elements fit alone.
inline constexpr std::int64_t kFewRecords = 4;

/// How the elements lie, sorted by position.
struct Fit {
  std::int64_t elements = 0;   ///< records whose element lies in the file
  std::int64_t outside = 0;    ///< records pointing past the end (or running past it)
  std::int64_t empty = 0;      ///< records of no bytes
  std::int64_t backToBack = 0; ///< next element starts where this one ends
  std::int64_t smallGaps = 0;  ///< 1 to 7 bytes between (terminators, padding)
  std::int64_t usualGap = 0;   ///< of those, the ones with the most common gap
  std::int64_t aligned = 0;    ///< the next one starts on a multiple of 16 or more
  std::int64_t twins = 0;      ///< the same bytes as the element before
  std::int64_t overlaps = 0;
  std::int64_t holes = 0;      ///< larger gaps
  std::int64_t covered = 0;    ///< bytes of the file inside some element
  std::int64_t onTable = 0;    ///< elements over the table or the fields that name it
  int alignment = 0;           ///< the largest alignment seen
};

/// Measures the elements (sorted by position) of `layout` in a file of
/// `fileSize` bytes.
Fit measure(const Layout& layout, const ElementList& elements, std::int64_t fileSize);

/// How elements end: of those looked at, how many end with the byte most of
/// them end with (a terminator of texts, say).
struct Ends {
  std::int64_t looked = 0;
  std::int64_t usual = 0;
  int byte = 0;
};

struct Evidence {
  int score = 0;
  std::vector<std::string> lines;
};

/// Whether the records, `table` holding their bytes, cannot be the layout's
/// table: the table holds a field that names or counts it, or a position or
/// size field is the low part of a wider field whose values also fit (the
/// wider one is the field, the narrow one cuts its values off).
bool ruledOut(const Layout& layout, std::span<const std::uint8_t> table, std::int64_t fileSize);

/// The score of `elements` of `layout` in a file of `fileSize` bytes, 0 to
/// 100 (see weigh).
/// `ends`, where known, weighs for a table of positions alone.
int scoreOf(const Layout& layout, const ElementList& elements, std::int64_t fileSize, const Ends& ends = {});

/// Scores `elements` (as the header reader gives them) of `layout` in a file
/// of `fileSize` bytes, and says why. Fields that name the table and its
/// count weigh in only as far as the elements fit.
Evidence weigh(const Layout& layout, const ElementList& elements, std::int64_t fileSize, const Ends& ends = {});

}  // namespace dataport::guess
