#pragma once
// The parts of a data file the guessing reads: never the whole file, only
// windows of bounded size at the places its header fields point to.

#include <cstdint>
#include <string>
#include <vector>

#include "dataport/io/disk.h"

namespace dataport::guess {

/// Windows of one file, read through the Disk.
class FileSample {
 public:
  /// The largest window read at once.
  static constexpr std::int64_t kWindow = 2 << 20;
  /// The largest table read whole.
  static constexpr std::int64_t kLargestTable = 16 << 20;

  FileSample(io::Disk& disk, std::string name, std::int64_t size)
      : disk_(disk), name_(std::move(name)), size_(size) {}

  std::int64_t size() const { return size_; }
  const std::string& name() const { return name_; }
  /// The bytes from `off` on, at most `count` and at most `most`, fewer at
  /// the end of the file. Throws Failure with the reason when a read fails.
  std::vector<std::uint8_t> read(std::int64_t off, std::int64_t count, std::int64_t most = kWindow) const;

 private:
  io::Disk& disk_;
  std::string name_;
  std::int64_t size_;
};

}  // namespace dataport::guess
