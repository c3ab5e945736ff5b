#pragma once
// A file held in memory for the unit tests of the cache and the patcher. It
// counts its calls and can fail or forget writes as a device or a full disk
// does. And a source of bytes held in memory, for the readers' tests.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "mendbin/io/file_access.h"

namespace mendbin {

class MemoryFile : public FileAccess {
 public:
  explicit MemoryFile(std::string content = {}) : bytes(std::move(content)) {}

  std::string bytes;
  int reads = 0;
  int writes = 0;
  int readError = 0;            ///< every read fails with this error number
  int writeError = 0;           ///< every write fails with this error number
  std::int64_t failWritesFrom = 0;  ///< with writeError: only writes at or past this position fail
  int writesAllowed = -1;       ///< with writeError, when not -1: the writes after this many fail
  int seekError = 0;            ///< every positioning fails with this error number
  bool forgetAll = false;       ///< writes succeed but change nothing (as /dev/zero)
  std::set<std::int64_t> forget;  ///< positions whose writes are silently lost
  std::int64_t sizeShown = -1;    ///< the size reported, when not -1 (as of a file that grows)

  IoResult readAt(std::int64_t pos, std::uint8_t* dst, std::int64_t n) override {
    ++reads;
    if (readError != 0) return {-1, readError};
    if (pos >= static_cast<std::int64_t>(bytes.size())) return {0, 0};
    std::int64_t k = std::min<std::int64_t>(n, static_cast<std::int64_t>(bytes.size()) - pos);
    std::memcpy(dst, bytes.data() + pos, static_cast<std::size_t>(k));
    return {k, 0};
  }

  IoResult writeAt(std::int64_t pos, const std::uint8_t* src, std::int64_t n) override {
    ++writes;
    const bool fails = writesAllowed >= 0 ? writes > writesAllowed : pos + n > failWritesFrom;
    if (writeError != 0 && fails) return {-1, writeError};
    if (forgetAll) return {n, 0};
    if (pos + n > static_cast<std::int64_t>(bytes.size())) bytes.resize(pos + n, '\0');
    if (forget.empty()) {
      std::memcpy(bytes.data() + pos, src, static_cast<std::size_t>(n));
      return {n, 0};
    }
    for (std::int64_t i = 0; i < n; ++i) {
      if (!forget.count(pos + i)) bytes[pos + i] = static_cast<char>(src[i]);
    }
    return {n, 0};
  }

  int seekTo(std::int64_t) override { return seekError; }

  int size(std::int64_t& n) const override {
    n = sizeShown >= 0 ? sizeShown : static_cast<std::int64_t>(bytes.size());
    return 0;
  }
};

/// A source that hands out `text` in pieces of at most `piece` bytes and then
/// fails with `errorAtEnd` (0: reports the end).
inline ByteSource textSource(std::string text, std::size_t piece = 1 << 20, int errorAtEnd = 0) {
  auto at = std::make_shared<std::size_t>(0);
  return [text = std::move(text), piece, errorAtEnd, at](std::uint8_t* dst, std::int64_t n) {
    std::size_t k = std::min({text.size() - *at, piece, static_cast<std::size_t>(n)});
    if (k == 0) return errorAtEnd != 0 ? IoResult{-1, errorAtEnd} : IoResult{0, 0};
    std::memcpy(dst, text.data() + *at, k);
    *at += k;
    return IoResult{static_cast<std::int64_t>(k), 0};
  };
}

}  // namespace mendbin
