/*
 * Turns an element's bytes into text a translation tool can keep, and back. escapeText copies
 * ASCII and valid multi-byte UTF-8 (checked by sequenceAt) as they are. It writes each invalid
 * byte, C1 control, other control but TAB and LF, DEL, and each '<' that begins a well-formed
 * escape as <$XX>. unescapeText decodes every <$XX>. Both sides test with byteEscapeAt, so a
 * literal "<$41>" comes back as written. With hexText, '<' is never escaped, CR LF is joined, and
 * reading decodes nothing.
 */
#include "dataport/exchange/text_escape.h"

#include <cstdio>

#include "dataport/digit_value.h"

namespace dataport::exchange {
namespace {

/// Whether text[i..] begins with "<$XX>"; its value goes to `value`.
bool byteEscapeAt(std::string_view text, std::size_t i, std::uint8_t& value) {
  // The length test comes first so that index i + 4 stays inside text; callers keep i <
  // text.size(), so the subtraction cannot wrap.
  if (text.size() - i < 5 || text[i] != '<' || text[i + 1] != '$' || text[i + 4] != '>') {
    return false;
  }
  const int hi = digitValue(text[i + 2], 16);
  const int lo = digitValue(text[i + 3], 16);
  if (hi < 0 || lo < 0) return false;
  // For example, "<$3C>" gives 3 * 16 + 12 = 60.
  value = static_cast<std::uint8_t>(hi * 16 + lo);
  return true;
}

/// Length of the valid UTF-8 sequence of two or more bytes at b[i..], or 0:
/// no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t sequenceAt(std::span<const std::uint8_t> b, std::size_t i) {
  const std::uint8_t c = b[i];
  std::size_t len = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0, C1 and F5..FF never lead, since they would be overlong or beyond U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // E0 needs A0..BF next to exclude overlong forms; ED stops at 9F to exclude surrogates.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    // F0 needs 90..BF to exclude overlong forms; F4 stops at 8F to stay within U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // For example, ED A0 80 fails here (A0 > 9F), so each of its bytes is escaped alone.
  if (b.size() - i < len || b[i + 1] < lo || b[i + 1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (b[i + k] < 0x80 || b[i + k] > 0xBF) return 0;
  }
  return len;
}

void putEscape(std::string& out, std::uint8_t byte) {
  char text[6];
  // Five characters plus the terminating NUL fill the six-byte buffer; append takes only the five.
  std::snprintf(text, sizeof text, "<$%02X>", byte);
  out.append(text, 5);
}

}  // namespace

std::string escapeText(std::span<const std::uint8_t> bytes, bool hexText) {
  const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t c = bytes[i];
    if (c >= 0x80) {
      const std::size_t len = sequenceAt(bytes, i);
      // A C1 control (U+0080 to U+009F) is escaped byte by byte.
      const bool c1 = len == 2 && c == 0xC2 && bytes[i + 1] < 0xA0;
      // Only the lead byte is escaped here; the byte after it is handled on the next pass, where
      // sequenceAt returns 0 for a continuation byte, so it is escaped too.
      if (len == 0 || c1) {
        putEscape(out, c);
        ++i;
      } else {
        out.append(chars.substr(i, len));
        i += len;
      }
      continue;
    }
    std::uint8_t ignored = 0;
    // Only a CR followed by LF is joined; a lone CR falls through and is escaped as a control.
    if (hexText && c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      i += 2;
      continue;
    }
    // "<$41>" becomes "<$3C>$41>", which reads back as '<' and then plain text; "<$4g>" stays as
    // it is.
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F ||
        (!hexText && c == '<' && byteEscapeAt(chars, i, ignored))) {
      putEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

std::vector<std::uint8_t> unescapeText(std::string_view text, bool hexText) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint8_t value = 0;
    if (!hexText && byteEscapeAt(text, i, value)) {
      out.push_back(value);
      i += 5;
    } else {
      out.push_back(static_cast<std::uint8_t>(text[i++]));
    }
  }
  return out;
}

}  // namespace dataport::exchange
