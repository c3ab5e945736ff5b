// mendbin/ips: IPS patches: the format, the records a pair of files needs,
// making a patch and applying one whole or not at all.
#pragma once
// IPS patches, made and applied.
//
//   "PATCH"
//   records: offset (3 bytes, big-endian), size (2 bytes, big-endian), then
//            size bytes to write at offset; or, with size 0, a run: count
//            (2 bytes) and one byte to write count times
//   "EOF"
//   optionally the length to cut the file to (3 bytes, big-endian)
//
// A record's offset can't be 0x454F46, the three letters "EOF".

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mendbin/patch_form.h"

namespace mendbin {

inline constexpr std::string_view kIpsMagic = "PATCH";
/// The largest NEW that IPS can address: every offset fits in 3 bytes.
inline constexpr std::int64_t kIpsLimit = std::int64_t{1} << 24;
/// The offset that reads as the "EOF" mark.
inline constexpr std::uint32_t kIpsEofOffset = 0x454F46;

/// One record as made: `length` bytes of NEW from `offset` on, written out
/// as they are or, with `run`, as a run of the byte at `offset`.
struct IpsPiece {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool run = false;
  bool operator==(const IpsPiece&) const = default;
};

/// The records that turn `oldBytes` (as much of OLD as NEW's length) into
/// `newBytes`: every byte that differs, and every byte past OLD's end, lies
/// in a record. Changes fewer bytes apart than a record's header take one
/// record; a stretch of one byte becomes a run where that is shorter; no
/// record starts at kIpsEofOffset.
/// REQUIRES: newBytes.size() <= kIpsLimit.
std::vector<IpsPiece> planIps(std::span<const std::uint8_t> oldBytes,
                              std::span<const std::uint8_t> newBytes);

/// One record as read.
struct IpsRecord {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;      ///< bytes the record writes
  bool run = false;
  std::uint8_t value = 0;        ///< the byte of a run
  const std::uint8_t* bytes = nullptr;  ///< the bytes of a record that is no run
};

/// What reading a patch found.
struct IpsScan {
  std::int64_t records = 0;
  std::int64_t cutTo = -1;      ///< the length after "EOF"; -1 when none
  std::int64_t damagedAt = -1;  ///< patch offset of the damaged record; -1 when whole
  int readError = 0;            ///< error number of a failed read; 0 when none
  bool stopped = false;         ///< the record callback asked to stop
};

/// Reads the patch in `source` from its start to its end, handing each
/// record to `onRecord` (which returns false to stop), when given. A record,
/// or the bytes after "EOF", that are cut short or malformed (a run of
/// count 0, one, two or more than three bytes after "EOF", no "EOF") make
/// the patch damaged at the record's start.
IpsScan scanIps(const ByteSource& source, const std::function<bool(const IpsRecord&)>& onRecord);

/// Writes the IPS patch of OLD and NEW (see MakeFn).
std::string makeIps(MakeInput& in, OutputStream& out);

/// Applies an IPS patch (see ApplyFn).
int applyIps(const ApplyInput& in);

}  // namespace mendbin
