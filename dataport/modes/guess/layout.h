#pragma once
// A header table as the guessing mode sees it: where it lies, how many
// records it has, where a record holds its element's position and size, and
// how those values count. The command that reads it is rendered from this
// description alone (render_command.h).

#include <cstdint>
#include <optional>

#include "dataport/file_field.h"

namespace dataport::guess {

/// Where the record count comes from.
enum class CountFrom {
  kNone,     ///< none: records are read until the data begins
  kField,    ///< a field of the file's header ("-hcp")
  kInTable,  ///< a field right in front of the first record (the htype's count)
};

/// One guessed header table.
struct Layout {
  std::int64_t tableAt = 0;                ///< file offset of the first record
  std::optional<FileField> tableField;     ///< the field that holds tableAt ("-hp"); else fixed
  CountFrom count = CountFrom::kNone;
  FileField countField;                    ///< kField: where; kInTable: its width (at tableAt - width)
  bool countInBytes = false;               ///< the count is the records' byte length ("-hcl")
  std::int64_t records = 0;                ///< records the table holds (as read from the file)
  int recordSize = 0;                      ///< bytes per record, 1 to 256
  int posAt = -1;                          ///< offset of the position field in a record; -1: none
  int posWidth = 0;
  int sizeAt = -1;                         ///< offset of the size (or end) field; -1: none
  int sizeWidth = 0;
  bool sizeIsEnd = false;                  ///< the size field holds the end position ("-pe")
  bool bigEndian = false;                  ///< "-be"
  std::int64_t posUnit = 1;                ///< "-pu"
  std::int64_t sizeUnit = 1;               ///< "-su"
  std::int64_t base = 0;                   ///< "-b": added to every position
  std::optional<FileField> baseFrom;       ///< the header field that holds the base; else the table's end
  bool noBytes = false;                    ///< records past the end hold no bytes ("-nb")
  bool noDups = false;                     ///< a record at a position already read is left out ("-rd")
  bool crossesPointer = false;             ///< the records run over a place a header field names
  bool endsAtPointer = false;              ///< the records end where a header field points
  bool dataEndsAtPointer = false;          ///< the last element ends where a header field points
  bool pointsInside = false;               ///< a header field points into the middle of an element

  bool hasPos() const { return posAt >= 0; }
  bool hasSize() const { return sizeAt >= 0; }
  /// Offset of the count field in the file (kInTable, kField); -1 for none.
  std::int64_t countAt() const {
    if (count == CountFrom::kField) return countField.off;
    if (count == CountFrom::kInTable) return tableAt - countField.width;
    return -1;
  }
  /// The file bytes the table's records take.
  std::int64_t tableBytes() const { return records * recordSize; }
};

}  // namespace dataport::guess
