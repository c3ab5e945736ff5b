/*
 * Hands out one byte source per pass over a listing. The first begin() tests whether the file can
 * be positioned. If it can, each pass simply seeks to 0. If not, readFirst replays head_ and then
 * the file, writing each chunk to a temporary file, and later passes read that copy through
 * readCopy. The lambdas capture this, so the object must outlive every source it returns.
 */
#include "mendbin/listing/listing_passes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mendbin {

ListingPasses::~ListingPasses() {
  if (copy_ != nullptr) std::fclose(copy_);
}

ListingSource ListingPasses::begin() {
  if (passes_++ == 0) {
    // The file was just opened, so a failure to position it at 0 means it
    // cannot be positioned at all.
    seekable_ = file_.seekTo(0) == 0;
    if (!seekable_) {
      errno = 0;
      copy_ = std::tmpfile();
      if (copy_ == nullptr) copyError_ = errno != 0 ? errno : EIO;
    }
    return [this](std::uint8_t* dst, std::int64_t n) { return readFirst(dst, n); };
  }
  if (seekable_) {
    int error = file_.seekTo(0);
    return [this, error](std::uint8_t* dst, std::int64_t n) {
      return error != 0 ? IoResult{-1, error} : file_.read(dst, n);
    };
  }
  // The copy was just written, so it must be flushed and rewound before it is read back.
  if (copy_ != nullptr && (std::fflush(copy_) != 0 || std::fseek(copy_, 0, SEEK_SET) != 0)) {
    copyError_ = errno != 0 ? errno : EIO;
  }
  return [this](std::uint8_t* dst, std::int64_t n) { return readCopy(dst, n); };
}

IoResult ListingPasses::readFirst(std::uint8_t* dst, std::int64_t n) {
  IoResult r;
  // Only an unseekable file needs head_ replayed; a seekable one rereads its head from offset 0.
  if (!seekable_ && headGiven_ < head_.size()) {
    const std::size_t k = std::min(head_.size() - headGiven_, static_cast<std::size_t>(n));
    std::memcpy(dst, head_.data() + headGiven_, k);
    headGiven_ += k;
    r = {static_cast<std::int64_t>(k), 0};
  } else {
    r = file_.read(dst, n);
  }
  if (r.count < 0) readError_ = r.error;
  if (seekable_ || r.count <= 0) return r;
  // If no temporary file could be made, every nonempty first-pass read fails with the saved error.
  if (copy_ == nullptr) return {-1, copyError_};
  if (std::fwrite(dst, 1, static_cast<std::size_t>(r.count), copy_) !=
      static_cast<std::size_t>(r.count)) {
    copyError_ = errno != 0 ? errno : EIO;
    return {-1, copyError_};
  }
  return r;
}

IoResult ListingPasses::readCopy(std::uint8_t* dst, std::int64_t n) {
  if (copy_ == nullptr || copyError_ != 0) return {-1, copyError_ != 0 ? copyError_ : EIO};
  std::size_t got = std::fread(dst, 1, static_cast<std::size_t>(n), copy_);
  if (got == 0 && std::ferror(copy_)) return {-1, errno != 0 ? errno : EIO};
  // Once the copy runs out, a first pass that ended in a read error reports that error at the same
  // point.
  if (got == 0 && readError_ != 0) return {-1, readError_};
  return {static_cast<std::int64_t>(got), 0};
}

}  // namespace mendbin
