/*
 * Implements byte I/O over a Disk. Stream keeps its own position and C-style eof and error flags,
 * and hands each read, write and copy to the Disk at that position. HeldFile opens a file once, so
 * that each FileRef made from it passes the handle to later Streams in the same mode; those
 * Streams check the handle on close instead of releasing it. The item helpers loop over Stream
 * calls and count only whole items. The named-file helpers open a Stream, position it, run one
 * item helper and close it, and each write helper turns a failed close into 0.
 */
#include "dataport/io/file_helpers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "dataport/io/console.h"
#include "dataport/io/failure_text.h"

namespace dataport::io {

namespace {

/// Reads, writes and short fill writes that one helper call may make.
constexpr int kMaxAttempts = 32;
/// Block of fill bytes written at a time.
constexpr std::int64_t kFillBlock = 256;

/// True when count items of itemSize bytes can be addressed at all.
bool sizeFits(std::int64_t itemSize, std::int64_t count) {
  // Dividing instead of multiplying keeps count * itemSize within int64: with itemSize 8, any
  // count above max/8 is refused.
  return itemSize > 0 && count > 0 && count <= std::numeric_limits<std::int64_t>::max() / itemSize;
}

}  // namespace

// ---- HeldFile ----

HeldFile::HeldFile(Disk& disk, std::string name, const char* mode)
    : disk_(disk), name_(std::move(name)), mode_(parseOpenMode(mode)) {
  // A failed open leaves handle_ negative, so ref() falls back to the name and the destructor
  // releases nothing.
  handle_ = disk_.open(name_, mode_);
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) disk_.release(handle_);
}

// ---- Stream ----

Stream::Stream(Disk& disk, const FileRef& file, const char* mode) : disk_(disk) {
  OpenMode m = parseOpenMode(mode);
  // The held handle is reused only for the same mode and only when the Disk can resume it; a file
  // held with "ab" but asked for "wb" is opened again by name.
  held_ = file.held >= 0 && file.mode == m && disk_.resume(file.held);
  handle_ = held_ ? file.held : disk_.open(file.name, m);
  if (handle_ >= 0 && m == OpenMode::Append) pos_ = disk_.size(handle_);
}

Stream::~Stream() { close(); }

bool Stream::seek(std::int64_t off) {
  if (off < 0 || handle_ < 0) return false;
  // A position past the end is accepted, and eof is cleared so reading can go on after a seek.
  pos_ = off;
  eof_ = false;
  return true;
}

std::int64_t Stream::read(std::uint8_t* dst, std::int64_t n) {
  if (n <= 0) return 0;
  if (handle_ < 0) {
    error_ = true;
    return 0;
  }
  std::int64_t r = disk_.read(handle_, dst, n, pos_);
  if (r < 0) {
    error_ = true;
    return 0;
  }
  pos_ += r;
  // Any short read is taken as the end of the file.
  if (r < n) eof_ = true;
  return r;
}

std::int64_t Stream::write(const std::uint8_t* src, std::int64_t n) {
  if (n <= 0) return 0;
  if (handle_ < 0) {
    error_ = true;
    return 0;
  }
  std::int64_t w = disk_.write(handle_, src, n, pos_);
  // A failed write counts as zero bytes, so pos_ never moves backwards; the shortfall still sets
  // error_.
  if (w < 0) w = 0;
  pos_ += w;
  if (w < n) error_ = true;
  return w;
}

std::int64_t Stream::copyFrom(Stream& in, std::int64_t n) {
  if (handle_ < 0 || in.handle_ < 0 || n <= 0) return -1;
  // A result of -1 means the Disk cannot copy between these handles; both positions stay
  // unchanged, so the caller can fall back.
  const std::int64_t done = disk_.copy(in.handle_, in.pos_, handle_, pos_, n);
  if (done < 0) return -1;
  in.pos_ += done;
  pos_ += done;
  if (done < n) {
    // Which side stopped: a failed write marks its handle; otherwise the
    // source ended or could not be read.
    const std::optional<IoError>& last = disk_.lastError();
    if (last && last->write) {
      error_ = true;
    } else if (last) {
      in.error_ = true;
    } else {
      in.eof_ = true;
    }
  }
  return done;
}

bool Stream::close() {
  if (handle_ < 0) return !error_;
  // A held handle belongs to the caller: check() reports pending write failures without closing
  // it.
  bool ok = held_ ? disk_.check(handle_) : disk_.release(handle_);
  // After this, the destructor's close() returns at once.
  handle_ = -1;
  if (!ok) error_ = true;
  return ok;
}

// ---- stream helpers ----

std::int64_t readItems(void* dst, std::int64_t itemSize, std::int64_t count, Stream& in) {
  if (!sizeFits(itemSize, count)) return 0;
  auto* bytes = static_cast<std::uint8_t*>(dst);
  std::int64_t remaining = count;
  // A read that ends inside an item counts only the whole items; the next
  // read starts again at the first missing item, as the position has moved
  // past the partial bytes (the same as a C stream read).
  for (int attempts = 0; remaining != 0 && attempts < kMaxAttempts && !in.eof(); ++attempts) {
    std::int64_t got = in.read(bytes + (count - remaining) * itemSize, remaining * itemSize);
    // For itemSize 4 and two bytes left in the file, the read gets 2 bytes, which is no whole
    // item; remaining stays put, eof ends the loop, and the result is 0.
    remaining -= got / itemSize;
  }
  if (remaining == 0) return count;
  if (in.eof()) return count - remaining;
  // Negative when short without eof: with count 4 and 1 item read, this gives 3 - 4 = -1.
  return remaining - count;
}

std::int64_t writeItems(const void* src, std::int64_t itemSize, std::int64_t count, Stream& out) {
  if (!sizeFits(itemSize, count)) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(src);
  std::int64_t remaining = count;
  for (int attempts = 0; remaining != 0 && attempts < kMaxAttempts && !out.eof(); ++attempts) {
    std::int64_t put = out.write(bytes + (count - remaining) * itemSize, remaining * itemSize);
    remaining -= put / itemSize;
  }
  return count - remaining;
}

std::int64_t copyItems(Stream& in, Stream& out, std::int64_t itemSize, std::int64_t count) {
  if (itemSize <= 0 || count <= 0) return 0;
  // An itemSize larger than kWorkArea gives per 0, and nothing is copied.
  const std::int64_t per = kWorkArea / itemSize;
  if (per == 0) return 0;
  std::int64_t batch = std::min(per, count);
  // batch * itemSize is at most kWorkArea; a failed allocation returns 0 instead of throwing.
  std::unique_ptr<std::uint8_t[]> area(new (std::nothrow) std::uint8_t[batch * itemSize]);
  if (!area) return 0;
  std::int64_t remaining = count;
  while (remaining != 0) {
    std::int64_t got = readItems(area.get(), itemSize, batch, in);
    // A zero or negative result (end of input or a failed read) stops the copy.
    if (got <= 0) break;
    std::int64_t put = writeItems(area.get(), itemSize, got, out);
    if (put == 0) break;
    remaining -= put;
    batch = std::min(per, remaining);
  }
  return count - remaining;
}

std::int64_t writeFill(std::uint8_t fill, std::int64_t count, Stream& out) {
  if (count <= 0) return 0;
  std::uint8_t block[kFillBlock];
  std::memset(block, fill, sizeof block);
  std::int64_t remaining = count;
  int shortWrites = 0;
  while (remaining != 0 && shortWrites < kMaxAttempts && !out.eof()) {
    // With remaining 600, the writes are 256, 256 and 88 bytes long.
    std::int64_t len = remaining <= kFillBlock - 1 ? remaining : kFillBlock;
    std::int64_t put = out.write(block, len);
    // A device that always takes zero bytes ends the loop after 32 tries.
    if (put < len) ++shortWrites;
    remaining -= put;
  }
  return count - remaining;
}

// ---- named-file helpers ----

std::int64_t readAt(Disk& disk, const FileRef& name, std::uint8_t* dst, std::int64_t off,
                    std::int64_t count) {
  Stream in(disk, name, "rb");
  if (!in.isOpen() || !in.seek(off)) return 0;
  std::int64_t got = readItems(dst, 1, count, in);
  in.close();
  return got;
}

std::int64_t writeAt(Disk& disk, const FileRef& name, const std::uint8_t* src,
                     std::int64_t off, std::int64_t count, const char* mode) {
  Stream out(disk, name, mode);
  if (!out.isOpen()) return 0;
  // Offset 0 skips seek, which would otherwise move an Append stream's position from the end back
  // to 0.
  if (off != 0 && !out.seek(off)) return 0;
  std::int64_t put = writeItems(src, 1, count, out);
  // A failed close, including a deferred write, turns the whole result into 0.
  if (!out.close()) return 0;
  return put;
}

std::int64_t copyRange(Disk& disk, const FileRef& inName, const FileRef& outName,
                       std::int64_t inOff, std::int64_t outOff, std::int64_t count,
                       const char* mode) {
  Stream in(disk, inName, "rb");
  if (!in.isOpen()) return 0;
  Stream out(disk, outName, mode);
  // The output is opened, and emptied by "wb", even when count is 0.
  if (!out.isOpen()) return 0;
  if (!in.seek(inOff) || !out.seek(outOff)) return 0;
  std::int64_t copied = out.copyFrom(in, count);
  // The byte-by-byte fallback goes through the work area.
  if (copied < 0) copied = copyItems(in, out, 1, count);
  if (!out.close()) return 0;
  in.close();
  return copied;
}

std::int64_t fillAt(Disk& disk, const FileRef& name, std::uint8_t fill, std::int64_t off,
                    std::int64_t count, const char* mode) {
  Stream out(disk, name, mode);
  if (!out.isOpen()) return 0;
  if (off != 0 && !out.seek(off)) return 0;
  std::int64_t put = writeFill(fill, count, out);
  if (!out.close()) return 0;
  return put;
}

std::int64_t fileSize(Disk& disk, const std::string& name) { return disk.fileSize(name); }

std::optional<std::vector<std::uint8_t>> loadFile(Disk& disk, const std::string& name) {
  std::int64_t size = fileSize(disk, name);
  // A negative size covers a missing file, a directory and a device.
  if (size < 0) {
    const std::string folder = folderProblem(name);
    if (!folder.empty()) {
      errText(folder.data(), folder.size());
    } else {
      err("File %s dont exist\n", name.c_str());
    }
    return std::nullopt;
  }
  std::vector<std::uint8_t> data;
  try {
    // resize may throw bad_alloc or length_error; both are caught here.
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    err("Cant aloccate %d bytes(mem alloc error)\n", static_cast<int>(size));
    return std::nullopt;
  }
  // For an empty file, readItems returns 0, which matches size 0, so the load succeeds with no
  // data.
  if (readAt(disk, name, data.data(), 0, size) != size) {
    const std::string problem = readProblem(disk, name);
    errText(problem.data(), problem.size());
    err("Read error from file %s \n", name.c_str());
    return std::nullopt;
  }
  return data;
}

}  // namespace dataport::io
