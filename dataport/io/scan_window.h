#pragma once
// A forward scan through a file, one window of bytes at a time, for a
// search that must also find what the end of one window cuts: each window
// starts with bytes that end the one before it.
//
// Where the platform maps files (mapped_read.h), the windows of a large
// file lie in a mapping of it and no byte is copied; the pages behind the
// current window leave the program's memory, so what it holds stays about
// one window however large the file. Otherwise, and for the last window of
// the file, the window is read. Either way a window holds what a read of
// its bytes would give: when another program makes the file shorter under a
// mapped window, the window is read again and the scan goes on reading.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dataport/io/disk.h"

namespace dataport::io {

class ScanWindow {
 public:
  /// A scan of `name`, opened through `disk` at the first next(); windows of
  /// at most `capacity` bytes. Throws std::bad_alloc when their buffer
  /// cannot be had. REQUIRES: capacity > 0.
  ScanWindow(Disk& disk, const std::string& name, std::int64_t capacity);
  ~ScanWindow();
  ScanWindow(const ScanWindow&) = delete;
  ScanWindow& operator=(const ScanWindow&) = delete;

  /// Moves to the next window (the first: opens the file): the last `keep` bytes of this one (none
  /// before the first) and the bytes of the file behind them, up to
  /// `capacity` in all. Returns the count of bytes that are new: 0 at the
  /// end of the file, -1 when the file cannot be opened or read (why: the
  /// disk's lastError()). REQUIRES: 0 <= keep <= size().
  std::int64_t next(std::int64_t keep);
  /// Bytes in the window.
  std::int64_t size() const { return size_; }
  /// Offset in the window of the first occurrence of `pattern` that starts
  /// at `from` or later and lies wholly inside the window, or -1 (findBytes).
  std::int64_t find(std::int64_t from, std::span<const std::uint8_t> pattern);

 private:
  /// Opens the file and maps it when it is larger than a window.
  void open();
  /// Reads the window's bytes, from `start_` on, into the buffer.
  std::int64_t read();

  Disk& disk_;
  std::string name_;
  Disk::Handle handle_ = -1;
  bool opened_ = false;
  std::int64_t capacity_;
  const std::uint8_t* map_ = nullptr;
  std::int64_t mapped_ = 0;    ///< bytes of the mapping
  std::int64_t released_ = 0;  ///< mapped bytes before this have left memory
  std::unique_ptr<std::uint8_t[]> buf_;
  const std::uint8_t* bytes_ = nullptr;  ///< the window: in the mapping or the buffer
  std::int64_t start_ = 0;               ///< where the window starts in the file
  std::int64_t size_ = 0;
  bool inMap_ = false;                   ///< the window lies in the mapping
};

}  // namespace dataport::io
