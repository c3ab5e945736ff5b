// mendbin/listing: the fc /B listing: reading it and its text, checking it
// against the file, the passes over it, the patcher that applies it, making one.
#pragma once
// Reader of a byte-difference listing in the form that `fc /B` prints:
//
//   Comparing files GREETING.BIN and GREETING.NEW
//   00000007: 57 77
//   0000000C: 21 2E
//
// The first line is the comment that fc prints, unless it reads as an entry
// itself (a listing whose comment line was cut off): then it is the first
// entry. Every further line that is not blank must hold one whole entry:
// three numbers as the C library's formatted input reads the pattern
// "%lX: %lX %lX" on that line alone. Blanks and tabs may stand before each
// number, the colon must follow the offset's digits at once, and only white
// space may follow the third number. A number is what the "%lX" conversion
// accepts: an optional sign, an optional 0x or 0X, hexadecimal digits of
// either case. An entry never runs over a line end, so a line cut short is
// named as the bad line it is, not joined with the next one.
//
// The entries must run to the end of the listing: after the last one only
// blank lines and the closing lines that fc prints ("FC: ...") may follow. Any
// other text is a bad line, and so is an entry after an "FC:" line, because a
// listing that stops early would otherwise be applied in part without a word.
//
// The reader streams the listing through one buffer, so a listing of any
// length takes the same memory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mendbin/io/file_access.h"

namespace mendbin {

/// A number as the "%lX" conversion reads it, before it is cut to a width.
struct HexNumber {
  bool negative = false;        ///< a minus sign stood before the digits
  std::uint64_t magnitude = 0;  ///< the digits' value (saturated when tooLarge)
  bool tooLarge = false;        ///< the digits' value does not fit in 64 bits

  /// The value that strtoul returns for an unsigned long of `bits` bits (32
  /// or 64): a magnitude beyond the width gives all ones, a minus sign
  /// negates modulo 2 to the power `bits`.
  std::uint64_t value(int bits) const;
};

/// One entry with its numbers as read.
struct RawEntry {
  HexNumber offset;
  HexNumber orgByte;
  HexNumber patchByte;
};

/// One entry as the patcher uses it. Offsets are 32-bit unsigned numbers (an
/// offset from 0x80000000 up is a negative file position); of each byte
/// value only the low eight bits count.
struct PatchEntry {
  std::uint32_t offset = 0;
  std::uint8_t orgByte = 0;
  std::uint8_t patchByte = 0;
};

/// The entry that the patcher applies for a raw entry.
PatchEntry toPatchEntry(const RawEntry& raw);

/// Source of listing bytes.
using ListingSource = ByteSource;

class ListingReader {
 public:
  explicit ListingReader(ListingSource source, std::size_t bufferSize = std::size_t{1} << 20);

  /// How reading the entries ended.
  enum class Stop {
    none,       ///< not yet ended
    end,        ///< the end of the listing, after nothing but its trailer
    readError,  ///< the source failed (see error())
    badLine,    ///< text that is no entry (see badLineAt())
  };

  /// Reads the first line. When the whole line reads as an entry, next()
  /// returns it first; otherwise the line is the comment and is passed over,
  /// up to and including its line end.
  void readFirstLine();
  /// Reads the next entry. False once the entries end; stop() says how.
  bool next(PatchEntry& entry);
  /// Passes over blank lines and reads the next line as one entry, with the
  /// numbers as read. False when that line is not one whole entry, or at the
  /// end; the line end itself is left unread.
  bool nextRaw(RawEntry& entry);
  Stop stop() const { return stop_; }
  /// The error number of a read error of the source; 0 when none happened.
  int error() const { return error_; }
  /// With Stop::badLine: the listing offset of the first character of the
  /// bad line that is not white space (see badLineMessage()).
  std::int64_t badLineAt() const { return badLineAt_; }
  /// True once a closing line of fc said that one file is longer than the
  /// other ("FC: NEW longer than OLD"): the listing lacks the bytes past the
  /// shorter length.
  bool differentLengths() const { return differentLengths_; }
  /// Bytes taken from the listing so far (a byte only looked at is not taken).
  std::int64_t consumed() const { return taken_ + static_cast<std::int64_t>(pos_); }

 private:
  static constexpr int kEnd = -1;

  int peek() {
    if (pos_ < end_) [[likely]]
      return buffer_[pos_];
    return fill(1) ? buffer_[pos_] : kEnd;
  }
  void take() { ++pos_; }
  /// Makes at least n unread bytes available; false when the listing ends first.
  [[gnu::noinline]] bool fill(std::size_t n);
  /// True when the unread text starts with "FC:".
  bool atFcLine();
  void skipLine();
  void skipFcLine();
  bool endTrailer(std::int64_t firstFcLine);
  bool ended(Stop how);
  bool badLine(std::int64_t at);
  bool readNumber(HexNumber& number);
  bool readEntry(RawEntry& entry);
  bool readLineEntry(RawEntry& entry);
  bool readPlainEntry(RawEntry& entry);
  bool readFcLine(PatchEntry& entry);
  // InLine: white space does not include the line end.
  template <bool InLine>
  void skipSpace();

  ListingSource source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::int64_t taken_ = 0;  ///< bytes of earlier buffer fills
  bool ended_ = false;      ///< the source reported its end or an error
  int error_ = 0;
  bool havePending_ = false;
  PatchEntry pending_;      ///< the first line, when it is an entry
  Stop stop_ = Stop::none;
  std::int64_t badLineAt_ = -1;
  bool differentLengths_ = false;
};

/// "ERROR: can't parse listing line N : TEXT\n" for the line of the listing
/// in `source` (read from its start) that holds offset `at`: N counted from
/// 1, TEXT the line without its line end, cut at 80 bytes (at a character's
/// start). A line that is no text (control characters but tab, no UTF-8: most likely
/// the file to patch given as the listing) is not shown: "ERROR: can't parse
/// listing line N : LISTING : not a text line (are FILE and LISTING
/// swapped?)\n", LISTING the listing's path.
std::string badLineMessage(const ListingSource& source, std::int64_t at,
                           const std::string& listingPath);

/// "LISTING: the files differ in length; ...\n", the note for a listing of
/// files of different lengths, made or applied.
std::string lengthNote(const std::string& listingPath);

}  // namespace mendbin
