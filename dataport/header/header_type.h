#pragma once
// The htype word and the header layout it describes.

#include <cstdint>
#include <optional>
#include <string>

namespace dataport {

/// The decoded htype word and the option words that add to it: the layout
/// of the header's count field and of one record. All zero after reset.
///
/// A record is `lead` bytes that are not interpreted ("-rl"), then its
/// position field and the pskip bytes, then its size field and the sskip
/// bytes; with `sizeFirst` ("-sp") the size field and the sskip bytes come
/// before the position field and the pskip bytes. With `countBytes` ("-hcl")
/// the count is the byte length of the records; with `endPositions` ("-pe")
/// the size field holds the element's end, stored as positions are.
struct HeaderType {
  std::int32_t csize = 0;   ///< width of the element-count field (0..4); 0 = none
  std::int32_t cskip = 0;   ///< bytes between the count field and the first record
  std::int32_t psize = 0;   ///< width of a record's position field (0..8); 0 = none
  std::int32_t pskip = 0;   ///< bytes after the position field
  std::int32_t ssize = 0;   ///< width of a record's size field (0..8); 0 = none
  std::int32_t sskip = 0;   ///< bytes after the size field
  std::int32_t gcount = 0;  ///< records per group; 0 = not grouped
  std::int32_t gskip = 0;   ///< bytes after each complete group
  std::int32_t esize = 0;   ///< record size: lead + psize + pskip + ssize + sskip
  std::int32_t lead = 0;    ///< "-rl": bytes in front of a record's first field (0..65535)
  bool sizeFirst = false;   ///< "-sp": the size field comes before the position field
  bool countBytes = false;  ///< "-hcl": the count is the records' byte length
  bool endPositions = false;  ///< "-pe": the size field holds the element's end position

  /// Fills the fields from the htype word. Throws Failure("error reading htype\n")
  /// for a word that reads as 0 in base 36, is empty or longer than 16
  /// characters, holds a character that is no digit or letter, or gives
  /// csize > 4 or psize/ssize > 8; Failure("error reading htype(not knowen type)\n")
  /// for a length of 7, 9, 10, 11, 13, 14 or 15.
  void decodeHtype(const std::string& word);
  /// Value of one htype character: 0-9, A-Z / a-z as 10-35, else -1.
  static std::int32_t digitValue(char c);
  /// Byte size of a header of n records, counted from hbase:
  /// csize + cskip + n * esize + (gcount > 0 ? (n / gcount) * gskip : 0),
  /// computed in 64 bits so it never overflows. Stores esize anew.
  std::int64_t headerSize(std::int64_t n);
  /// Bytes of a header of n records up to the end of its last record's last
  /// field (the count field alone when n <= 0): what a reader needs and what
  /// an import rewrites. Unlike headerSize it leaves out the skip bytes after
  /// that field and a final group gap, which a table at the end of its file
  /// need not hold.
  std::int64_t headerExtent(std::int64_t n) const;
  /// Where a record's position field starts, from the record's start.
  std::int32_t posAt() const { return lead + (sizeFirst ? ssize + sskip : 0); }
  /// Where a record's size field starts, from the record's start.
  std::int32_t sizeAt() const { return lead + (sizeFirst ? 0 : psize + pskip); }
  /// The records a count stands for: the count itself, or with countBytes
  /// the count divided by esize; nullopt when that is no whole number.
  std::optional<std::int64_t> recordsOf(std::uint64_t count) const;
  /// The count field's value for n records: n, or n * esize with countBytes.
  std::int64_t countOf(std::int64_t n) const;
  /// Prints the two description lines to standard output, and a third,
  /// "layout: ...", naming the option words that change the record layout
  /// when any is given.
  void printHtype() const;
};

}  // namespace dataport
