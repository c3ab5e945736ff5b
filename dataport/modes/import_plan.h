#pragma once
// The output of an import, worked out whole before a byte of it is written.
//
// An import rewrites the old data file (the import file): some runs of its
// bytes are replaced by edited elements, every other byte is kept, and the
// header's records are rewritten to say where their bytes landed. The plan
// is that output as an ordered list of pieces that stand back to back in
// the output file: bytes kept from the import file, an element's new bytes,
// the header, the "-hp" field, and fill. Every header record is tied to the
// piece that holds its start (and, when its size follows the output, the
// piece that holds its end), so its new position and size are read off the
// pieces once they have their places.
//
// planImport makes every check of an import on the plan (pairing, bounds,
// records that share bytes, the header's place, the "-hp" field), so that a
// refusal always comes before the first byte is written. writePlan (see
// plan_writer.h) then carries the plan out in one pass.
//
// Records that share bytes. Two records with the same position and size
// are twins: one element, written once, and each twin record gets its new
// position and size. A record whose bytes lie inside another element's
// bytes (a record of no bytes: start <= its position < end) is held by that
// element: it is not written on its own and keeps its distance from the
// element's start and its size. Records that overlap otherwise are refused.
// A header without positions (sizes only) has elements back to back: its
// records never share bytes.
//
// Positions in the plan are file positions: in the import file for the old
// bytes, and in this run's output (counted from where this run starts
// writing, so without what "-a" keeps) for the new ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dataport/header/element.h"
#include "dataport/header/packed_elements.h"
#include "dataport/header/packed_ints.h"
#include "dataport/io/le_field.h"
#include "dataport/modes/piece_list.h"

namespace dataport {

class Job;

/// How one header record follows the pieces. Distances count bytes of the
/// import file from the piece's `from`; one at or beyond an Element's old
/// length counts on from its new end, so a record's start inside an element
/// keeps its distance and an end at the element's end follows its length.
/// Worked out from the plan when needed (recordMove), never kept.
struct RecordMove {
  std::size_t record = 0;  ///< index into the Job's headerList
  Element old;             ///< the record as the header holds it
  std::size_t piece = 0;   ///< the piece that holds the record's first byte
  std::int64_t offset = 0; ///< the record's distance from that piece's start
  /// The piece that holds the record's end when the size follows the output
  /// (a twin takes its element's new length; a record that holds whole
  /// elements grows with them); none: the size stays.
  std::optional<std::size_t> endPiece;
  std::int64_t endOffset = 0;  ///< the end's distance from endPiece's start
  std::int32_t element = -1;  ///< the edited element it pairs with, or -1
  /// What a refusal of its values calls it: its element number in range,
  /// else its distance from the first record in range.
  std::int64_t number = 0;
};

/// The element `inner` lies inside element `outer`: when `outer` changes
/// length and `inner` does not start at its start, its position is the
/// user's to check.
struct HeldElement {
  std::int32_t inner = 0;
  std::int32_t outer = 0;
  std::size_t piece = 0;    ///< the Element piece of `outer`
  std::int64_t offset = 0;  ///< inner's distance from outer's start
};

struct ImportPlan {
  PieceList pieces;                 ///< in output order, back to back
  /// The edited elements, in DFile order (the Job's list is given back once
  /// the plan holds them): their sizes, then the new values shown.
  PackedElements edited;
  /// By header record (index into headerList): the number of the edited
  /// element it pairs with when below `edited`; its number among the
  /// elements in range (or, with a translation file, -1) otherwise; -1 for a
  /// record out of range or left out.
  std::vector<std::int32_t> number;
  /// By header record that pairs with an edited element: its Element piece.
  std::vector<std::uint32_t> pieceOf;
  /// By edited element, and one more: where its text would start in the
  /// DFile, each text followed by `separatorBytes` (with "-f" its numbered
  /// file holds it from 0).
  PackedInts textAt;
  std::int64_t separatorBytes = 0;
  std::int32_t editedCount = 0;     ///< edited elements
  std::size_t first = 0;            ///< the first record in range
  std::vector<HeldElement> held;    ///< edited elements carried inside others
  std::optional<std::size_t> header;  ///< the Header piece (header in the data file)
  std::optional<std::size_t> field;   ///< the Field piece ("-hp")
  /// The "-hp" field lies inside the header: the header piece carries it,
  /// this many bytes from its start.
  std::optional<std::int64_t> fieldInHeader;
  std::int64_t firstOld = 0;        ///< where the first replaced element began
  std::vector<std::uint8_t> headerBytes;  ///< the header as the plan sets it

  bool paired(std::size_t record) const {
    return number[record] >= 0 && number[record] < editedCount;
  }
  /// The number of the edited element an Element piece writes.
  std::int32_t elementOf(const Piece& p) const { return number[p.record]; }
  /// The id of edited element j that its copy names: its number in a
  /// DFile or numbered files, its entry's id in a translation file.
  std::int32_t idOf(std::int32_t j, bool translation) const {
    return translation ? edited.index(static_cast<std::size_t>(j)) : j;
  }
  /// The length of edited element j's text (its size before the run
  /// showed the elements' new values).
  std::int64_t textLength(std::int32_t j) const {
    const auto i = static_cast<std::size_t>(j);
    return textAt[i + 1] - textAt[i] - separatorBytes;
  }
};

/// Works out the whole output of the import from headerList (every record,
/// sorted) and elements (the edited ones, in DFile order; the plan takes
/// them over, and the Job's list is left empty), and makes every check on
/// it. Throws Failure, before anything is written, for each
/// refusal; prints the trace lines of the planned header.
/// REQUIRES: headerList is not empty.
ImportPlan planImport(Job& job);

/// Where the plan's output ends (from this run's start).
std::int64_t planEnd(const ImportPlan& plan);

/// How record k follows the pieces; none for a record that holds no bytes
/// of the file (a negative position or size), which stays as it is.
/// REQUIRES: the plan was made (planImport checked every record).
std::optional<RecordMove> recordMove(const Job& job, const ImportPlan& plan, std::size_t k);

/// The new position and size of a record that `m` moves, from the places
/// of `pieces` (the plan's, or an earlier copy of them).
RecordUpdate recordValue(const PieceList& pieces, const RecordMove& m);

/// The new position and size of every record the plan moves, in the order
/// of headerList.
std::vector<RecordUpdate> recordValues(const Job& job, const ImportPlan& plan);

/// Whether a record the header must be given (one that pairs with an
/// edited element, or whose values change) takes `u`.
bool headerTakes(const RecordMove& m, const RecordUpdate& u);

/// Where the header lands in the output; hbase when it lies in an HFILE.
std::int64_t headerLanding(const Job& job, const ImportPlan& plan);

/// The header's bytes with the records that the plan's pieces move written
/// in, and the "-hp" field when it lies inside the header and the header
/// moved. Throws as patchImportHeader and headerOffsetField.
std::vector<std::uint8_t> headerImage(Job& job, const ImportPlan& plan);

/// The bytes of the "-hp" field for a header at `headerAt`, in the run's
/// byte order. Throws "Error: the header offset N does not fit the W-byte
/// -hp field\n". REQUIRES: job.hpfield.
std::vector<std::uint8_t> headerOffsetField(const Job& job, std::int64_t headerAt);

/// Where the "-hp" field lands in the output. REQUIRES: plan.field or
/// plan.fieldInHeader.
std::int64_t fieldLanding(const ImportPlan& plan);

/// Gives each edited element the new position and size of the record it
/// pairs with, from the places of the plan's pieces, as printElements
/// shows them.
void showElementValues(const Job& job, ImportPlan& plan);

}  // namespace dataport
