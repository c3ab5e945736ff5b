#include "mendbin/listing/listing_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/utf16.h"

namespace mendbin {
namespace {

class TextDecoder {
 public:
  explicit TextDecoder(ListingSource raw) : raw_(std::move(raw)) {}

  IoResult read(std::uint8_t* dst, std::int64_t n) {
    if (!started_) {
      if (IoResult r = start(); r.count < 0) return r;
    }
    if (!utf16_) return passOn(dst, n);
    while (at_ == out_.size() && !ended_) {
      if (IoResult r = decodeMore(); r.count < 0) return r;
    }
    const std::size_t k = std::min(out_.size() - at_, static_cast<std::size_t>(n));
    std::memcpy(dst, out_.data() + at_, k);
    at_ += k;
    return {static_cast<std::int64_t>(k), 0};
  }

 private:
  // Reads up to n bytes of `raw`, retrying after an interruption.
  IoResult rawRead(std::uint8_t* dst, std::int64_t n) {
    for (;;) {
      IoResult r = raw_(dst, n);
      if (r.count >= 0 || r.error != EINTR) return r;
    }
  }

  // Reads the first bytes and looks for a byte order mark; the bytes that
  // are no mark stay to be handed out.
  IoResult start() {
    std::uint8_t head[3];
    std::size_t got = 0;
    while (got < sizeof head) {
      IoResult r = rawRead(head + got, static_cast<std::int64_t>(sizeof head - got));
      if (r.count < 0) return r;
      if (r.count == 0) {
        ended_ = true;
        break;
      }
      got += static_cast<std::size_t>(r.count);
    }
    started_ = true;
    std::size_t skip = 0;
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
      utf16_ = true;
      skip = 2;
    } else if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
      skip = 3;
    }
    if (!utf16_) {
      held_.assign(head + skip, head + got);
      return {0, 0};
    }
    decode(head + skip, got - skip);
    if (ended_) finish();
    return {0, 0};
  }

  IoResult passOn(std::uint8_t* dst, std::int64_t n) {
    if (at_ < held_.size()) {
      const std::size_t k = std::min(held_.size() - at_, static_cast<std::size_t>(n));
      std::memcpy(dst, held_.data() + at_, k);
      at_ += k;
      return {static_cast<std::int64_t>(k), 0};
    }
    if (ended_) return {0, 0};
    return raw_(dst, n);
  }

  IoResult decodeMore() {
    out_.clear();
    at_ = 0;
    std::uint8_t buffer[1 << 16];
    IoResult r = rawRead(buffer, sizeof buffer);
    if (r.count < 0) return r;
    if (r.count == 0) {
      ended_ = true;
      finish();
      return {0, 0};
    }
    decode(buffer, static_cast<std::size_t>(r.count));
    return {0, 0};
  }

  void decode(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!haveLow_) {
        low_ = p[i];
        haveLow_ = true;
        continue;
      }
      haveLow_ = false;
      text_.add(static_cast<char16_t>(low_ | (p[i] << 8)), out_);
    }
  }

  // An odd last byte reads as U+FFFD, after what the text held back.
  void finish() {
    text_.finish(out_);
    if (haveLow_) text_.add(0xFFFD, out_);
    haveLow_ = false;
  }

  ListingSource raw_;
  bool started_ = false;
  bool ended_ = false;
  bool utf16_ = false;
  std::string held_;  ///< bytes read while looking for a mark (not UTF-16)
  std::string out_;   ///< decoded text not yet handed out (UTF-16)
  std::size_t at_ = 0;
  std::uint8_t low_ = 0;
  bool haveLow_ = false;
  tools::Utf16ToUtf8 text_;
};

}  // namespace

ListingSource listingText(ListingSource raw) {
  auto decoder = std::make_shared<TextDecoder>(std::move(raw));
  return [decoder](std::uint8_t* dst, std::int64_t n) { return decoder->read(dst, n); };
}

}  // namespace mendbin
