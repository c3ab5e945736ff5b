#pragma once
// Applies a BPS patch (bps_format.h). Every size and offset in the patch is
// checked before it is used: an action that reads past the patch, the source
// or the target written so far, or that writes past the target size, makes
// the patch damaged at the offset where the action starts.
//
// The order of the checks: the patch's own CRC-32 (so that a damaged byte is
// named as such and not as some other fault), the head, then, unless told
// not to, the source's size and CRC-32, all before the first target byte is
// made; at the end the target's size and CRC-32.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "mendbin/io/file_access.h"

namespace mendbin {

enum class BpsVerdict {
  applied,
  damaged,         ///< a field or action at `offset` does not fit
  patchChecksum,   ///< the patch's CRC-32 differs from its bytes
  sourceSize,      ///< the source is not as long as the patch says
  sourceChecksum,  ///< the source's CRC-32 is not the patch's
  targetSize,      ///< the actions made fewer bytes than the target size
  targetChecksum,  ///< the target's CRC-32 is not the patch's
  writeFailed,     ///< writing the target failed with `error`
  readFailed,      ///< reading the target back for a TargetCopy failed with `error`
  refused,         ///< the opener gave no file to write the target to
};

struct BpsResult {
  BpsVerdict verdict = BpsVerdict::applied;
  std::uint64_t offset = 0;      ///< damaged: where the bad field or action starts
  int error = 0;                 ///< writeFailed, readFailed: the error number
  std::uint64_t targetSize = 0;  ///< the target size the patch gives
};

/// The most target bytes held in memory while the target is made.
inline constexpr std::size_t kBpsWindow = std::size_t{4} << 20;

/// Called once the patch, its head and the source have passed their checks,
/// before the first target byte is made, with the target size the patch
/// gives: returns the file to write the target to, or nullptr to stop with
/// the verdict `refused` (the opener reports why).
using BpsTargetOpener = std::function<FileAccess*(std::uint64_t targetSize)>;

/// Applies `patch` to `source`. The target is written to the file that
/// `open` gives, from offset 0 on. With `checkSource` false the source's
/// size and CRC-32 are not compared. Whatever the verdict, the file may hold
/// bytes afterwards: the caller keeps it apart from the file being patched
/// until the verdict is `applied`.
/// Throws std::bad_alloc when there is no memory for the window (kBpsWindow
/// bytes).
BpsResult applyBpsPatch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        bool checkSource, const BpsTargetOpener& open);

/// The error line for a verdict other than `applied`: names `patchPath` for
/// a fault of the patch, `filePath` for one of the file.
std::string bpsFailureMessage(const BpsResult& result, const std::string& patchPath,
                              const std::string& filePath);

}  // namespace mendbin
