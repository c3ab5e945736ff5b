#pragma once
// Buffered writing of a file made front to back (a listing, a patch, a
// patched file): bytes collect in one buffer and go to the sink in large
// writes. The first failure is kept and ends the writing.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "mendbin/io/file_access.h"

namespace mendbin {

class OutputStream {
 public:
  /// Writes up to n bytes and returns the count, or -1 with the error number.
  using Sink = std::function<IoResult(const std::uint8_t* src, std::int64_t n)>;

  explicit OutputStream(Sink sink, std::size_t capacity = std::size_t{1} << 20);

  /// Room for n more bytes (n <= the capacity), to be filled and then
  /// counted with advance(n).
  std::uint8_t* room(std::size_t n) {
    if (buffer_.size() - used_ < n) drain();
    return buffer_.data() + used_;
  }
  void advance(std::size_t n) { used_ += n; }
  void put(const std::uint8_t* src, std::size_t n);
  void put(std::string_view text) {
    put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  void put(std::uint8_t byte) {
    *room(1) = byte;
    advance(1);
  }
  /// Writes out what is buffered. Returns 0, or the error number of the
  /// first failed write.
  int finish();
  int error() const { return error_; }

 private:
  void drain();

  Sink sink_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace mendbin
