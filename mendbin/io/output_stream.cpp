/*
 * Collects bytes in one buffer and passes them to the sink when it is full or at finish(). The
 * first failed write is kept in error_, and every later drain drops its bytes without writing.
 */
#include "mendbin/io/output_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mendbin {

OutputStream::OutputStream(Sink sink, std::size_t capacity)
    : sink_(std::move(sink)), buffer_(std::max<std::size_t>(capacity, 64)) {}

void OutputStream::put(const std::uint8_t* src, std::size_t n) {
  while (n > 0) {
    if (used_ == buffer_.size()) drain();
    const std::size_t k = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, src, k);
    used_ += k;
    src += k;
    n -= k;
  }
}

void OutputStream::drain() {
  std::size_t done = 0;
  while (done < used_ && error_ == 0) {
    IoResult r = sink_(buffer_.data() + done, static_cast<std::int64_t>(used_ - done));
    if (r.count < 0 && r.error == EINTR) continue;
    // A write that returns zero bytes counts as EIO; without this the loop would never end.
    if (r.count <= 0) {
      error_ = r.count < 0 && r.error != 0 ? r.error : EIO;
    } else {
      done += static_cast<std::size_t>(r.count);
    }
  }
  used_ = 0;  // after a failure the bytes are dropped: the output is lost anyway
}

int OutputStream::finish() {
  drain();
  return error_;
}

}  // namespace mendbin
