/*
 * Encodes UTF-16 units as UTF-8 one at a time, holding a high surrogate until the next unit shows
 * whether it pairs.
 */
#include "common/utf16.h"

namespace tools {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes c as 1 to 4 UTF-8 bytes by its range; U+00E9 gives 0xC3 0xA9.
void put(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void Utf16ToUtf8::add(char16_t unit, std::string& out) {
  const char32_t u = unit;
  if (high_ != 0) {
    const char32_t high = high_;
    high_ = 0;
    if (isLow(u)) {
      // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      put(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00), out);
      return;
    }
    // The held high surrogate got no low one; the current unit is then handled by itself below.
    put(kReplacement, out);
  }
  if (isHigh(u)) {
    high_ = unit;
  } else {
    put(isLow(u) ? kReplacement : u, out);
  }
}

void Utf16ToUtf8::finish(std::string& out) {
  if (high_ != 0) put(kReplacement, out);
  high_ = 0;
}

}  // namespace tools
