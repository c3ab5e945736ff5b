#include "mendbin/listing/listing_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace mendbin {
namespace {

// Character classes for the scan: the value of a hexadecimal digit, kSpace
// for white space as the C locale's isspace() knows it, kOther for the rest.
constexpr std::int8_t kSpace = 16;
constexpr std::int8_t kOther = -1;

struct CharClasses {
  std::int8_t of[257];  // index c + 1, so that the end (-1) is kOther
  constexpr CharClasses() : of() {
    for (int c = -1; c < 256; ++c) {
      std::int8_t k = kOther;
      if (c >= '0' && c <= '9') k = static_cast<std::int8_t>(c - '0');
      if (c >= 'a' && c <= 'f') k = static_cast<std::int8_t>(c - 'a' + 10);
      if (c >= 'A' && c <= 'F') k = static_cast<std::int8_t>(c - 'A' + 10);
      if (c == ' ' || (c >= '\t' && c <= '\r')) k = kSpace;
      of[c + 1] = k;
    }
  }
};
constexpr CharClasses kClasses;

inline std::int8_t classOf(int c) { return kClasses.of[c + 1]; }
inline bool isSpace(int c) { return classOf(c) == kSpace; }
inline int hexDigit(int c) {
  std::int8_t k = classOf(c);
  return k < kSpace ? k : -1;
}

// Eight characters as one word, the first in the lowest byte.
inline std::uint64_t eightChars(const std::uint8_t* p) {
  auto at = [p](int i) { return std::uint64_t{p[i]} << (8 * i); };
  return at(0) | at(1) | at(2) | at(3) | at(4) | at(5) | at(6) | at(7);
}

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kTopBits = kEachByte * 0x80;

// The bytes of `w` that are no hexadecimal digit, all eight at once: their
// top bit set in the result, every other bit clear.
inline std::uint64_t nonDigits(std::uint64_t w) {
  const std::uint64_t low = w & ~kTopBits;  // a byte from 0x80 up is none anyway
  // Top bit of each byte: the byte is at least c. A byte below 0x80 plus
  // 0x80 - c carries into nothing but its own top bit.
  auto atLeast = [](std::uint64_t v, unsigned c) { return (v + kEachByte * (0x80 - c)) & kTopBits; };
  const std::uint64_t folded = low | kEachByte * 0x20;  // 'A' to 'F' as 'a' to 'f'
  const std::uint64_t digit = atLeast(low, '0') & ~atLeast(low, '9' + 1);
  const std::uint64_t letter = atLeast(folded, 'a') & ~atLeast(folded, 'f' + 1);
  return (~(digit | letter) & kTopBits) | (w & kTopBits);
}

// The value of each byte of `w` as a hexadecimal digit, all eight at once
// (meaningless in a byte that is no digit): '0' to '9' keep their low four
// bits, letters ('A' to 'F', 'a' to 'f', with 0x40 set) add 9 to theirs.
inline std::uint64_t digitValues(std::uint64_t w) {
  return (w & kEachByte * 0x0F) + ((w >> 6) & kEachByte) * 9;
}

// The bytes of a UTF-8 sequence that starts with `lead`; 0 for a byte that
// starts none.
int sequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when `text` reads as a line of text: UTF-8 with no control character
// but tab (nothing that moves a terminal's cursor elsewhere). With `cut`, a
// sequence that the end of `text` cuts off counts as text.
bool isTextLine(std::string_view text, bool cut) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    const int n = sequenceLength(c);
    if (n == 0) return false;
    for (int k = 1; k < n; ++k) {
      if (i + k == text.size()) return cut;
      if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(n);
  }
  return true;
}

// " longer than ": fc's closing line when the files differ in length.
constexpr std::string_view kLongerThan = " longer than ";

}  // namespace

std::string lengthNote(const std::string& listingPath) {
  return listingPath +
         ": the files differ in length; a listing carries only the bytes both have: make an IPS or "
         "BPS patch to carry the rest\n";
}

std::uint64_t HexNumber::value(int bits) const {
  const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  if (tooLarge || magnitude > mask) return mask;
  return (negative ? std::uint64_t{0} - magnitude : magnitude) & mask;
}

PatchEntry toPatchEntry(const RawEntry& raw) {
  PatchEntry e;
  e.offset = static_cast<std::uint32_t>(raw.offset.value(32));
  e.orgByte = static_cast<std::uint8_t>(raw.orgByte.value(32));
  e.patchByte = static_cast<std::uint8_t>(raw.patchByte.value(32));
  return e;
}

ListingReader::ListingReader(ListingSource source, std::size_t bufferSize)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(bufferSize, 4)) {}

bool ListingReader::fill(std::size_t n) {
  while (end_ - pos_ < n) {
    if (ended_) return false;
    // Keep the unread bytes, at the front of the buffer.
    taken_ += static_cast<std::int64_t>(pos_);
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    IoResult r = source_(buffer_.data() + end_, static_cast<std::int64_t>(buffer_.size() - end_));
    if (r.count > 0) {
      end_ += static_cast<std::size_t>(r.count);
      continue;
    }
    if (r.count < 0 && r.error == EINTR) continue;
    // The end and a read error both end the listing for good.
    if (r.count < 0) error_ = r.error != 0 ? r.error : EIO;
    ended_ = true;
  }
  return true;
}

template <bool InLine>
void ListingReader::skipSpace() {
  for (int c; isSpace(c = peek()); take()) {
    if (InLine && c == '\n') return;
  }
}

// The "%lX" conversion on one line: blanks, an optional sign, an optional
// "0x" (whose x is taken even when no digit follows: "0x" alone reads as 0),
// then digits. Without a digit nothing converts.
bool ListingReader::readNumber(HexNumber& number) {
  number = HexNumber{};
  skipSpace<true>();
  int c = peek();
  if (c == '+' || c == '-') {
    number.negative = (c == '-');
    take();
    c = peek();
  }
  bool digits = false;
  if (c == '0') {
    digits = true;
    take();
    c = peek();
    if (c == 'x' || c == 'X') {
      take();
      c = peek();
    }
  }
  for (int d; (d = hexDigit(c)) >= 0; c = peek()) {
    digits = true;
    take();
    if (number.magnitude >> 60) {
      number.tooLarge = true;
      number.magnitude = ~std::uint64_t{0};
    } else {
      number.magnitude = (number.magnitude << 4) | static_cast<std::uint64_t>(d);
    }
  }
  return digits;
}

bool ListingReader::readEntry(RawEntry& entry) {
  if (!readNumber(entry.offset)) return false;
  if (peek() != ':') return false;
  take();
  return readNumber(entry.orgByte) && readNumber(entry.patchByte);
}

// The form that fc prints, "00000007: 57 77" and the line end, read straight
// from the buffer when the whole line lies in it. Any other form (white space
// other than blanks inside, a sign, a 0x prefix, long numbers, the buffer's
// end) is left to readEntry(), which then reads the same bytes again: nothing
// is taken unless the line reads here, and then it reads as readEntry()
// reads it.
bool ListingReader::readPlainEntry(RawEntry& entry) {
  constexpr std::size_t kLongest = 64;
  if (end_ - pos_ < kLongest) return false;
  const std::uint8_t* const start = buffer_.data() + pos_;
  const std::uint8_t* const limit = start + kLongest;
  const std::uint8_t* p = start;
  auto number = [&p, limit](HexNumber& n) {
    std::uint64_t v = 0;
    int digits = 0;
    // Fifteen digits could be the start of a number too long for 64 bits.
    for (int d; p < limit && digits < 15 && (d = hexDigit(*p)) >= 0; ++p, ++digits) {
      v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    n = HexNumber{};
    n.magnitude = v;
    return digits > 0 && digits < 15;
  };
  auto blanks = [&p, limit] {
    const std::uint8_t* const from = p;
    while (p < limit && *p == ' ') ++p;
    return p > from;
  };
  if (!number(entry.offset) || p == limit || *p++ != ':') return false;
  blanks();
  if (!number(entry.orgByte) || !blanks() || !number(entry.patchByte)) return false;
  const bool lineEnd = p + 1 < limit && (*p == '\n' || (*p == '\r' && p[1] == '\n'));
  if (!lineEnd) return false;
  pos_ += static_cast<std::size_t>(p - start);
  return true;
}

// A line exactly as fc prints it, "0000000C: 21 2E" and its line end (LF or
// CR LF), taken whole when it lies in the buffer. It reads as the long way
// reads it; any other line is left to the long way, with nothing taken.
bool ListingReader::readFcLine(PatchEntry& entry) {
  constexpr std::size_t kLongest = 17;  // with CR LF
  if (end_ - pos_ < kLongest) return false;
  const std::uint8_t* const p = buffer_.data() + pos_;
  const std::uint64_t offset = eightChars(p);
  const std::uint64_t rest = eightChars(p + 8);  // ": 21 2E" and the line end's first character
  constexpr std::uint64_t kPunctuation = 0x000000FF0000FFFF;  // ':', ' ', ' '
  constexpr std::uint64_t kByteDigits = 0x00FFFF00FFFF0000;   // the two digits of each byte
  if ((rest & kPunctuation) != 0x000000200000203A || nonDigits(offset) != 0 ||
      (nonDigits(rest) & kByteDigits) != 0) {
    return false;
  }
  std::size_t length = 16;
  if (p[15] == '\r' && p[16] == '\n') {
    length = 17;
  } else if (p[15] != '\n') {
    return false;
  }
  // Two digits to a byte, then two bytes to 16 bits, then the two halves.
  std::uint64_t v = digitValues(offset);
  v = ((v << 4) + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = ((v << 8) + (v >> 16)) & 0x0000FFFF0000FFFF;
  entry.offset = static_cast<std::uint32_t>((v << 16) + (v >> 32));
  const std::uint64_t b = digitValues(rest);
  entry.orgByte = static_cast<std::uint8_t>(((b >> 12) & 0xF0) | ((b >> 24) & 0x0F));
  entry.patchByte = static_cast<std::uint8_t>(((b >> 36) & 0xF0) | ((b >> 48) & 0x0F));
  pos_ += length;
  return true;
}

bool ListingReader::readLineEntry(RawEntry& entry) {
  if (!readPlainEntry(entry) && !readEntry(entry)) return false;
  skipSpace<true>();
  const int c = peek();
  return c == '\n' || c == kEnd;
}

bool ListingReader::nextRaw(RawEntry& entry) {
  skipSpace<false>();
  return peek() != kEnd && readLineEntry(entry);
}

void ListingReader::skipLine() {
  for (int c; (c = peek()) != kEnd; ) {
    take();
    if (c == '\n') break;
  }
}

void ListingReader::readFirstLine() {
  RawEntry raw;
  skipSpace<true>();
  if (readLineEntry(raw)) {
    pending_ = toPatchEntry(raw);
    havePending_ = true;
  }
  skipLine();
}

bool ListingReader::atFcLine() {
  if (!fill(3)) return false;
  return buffer_[pos_] == 'F' && buffer_[pos_ + 1] == 'C' && buffer_[pos_ + 2] == ':';
}

bool ListingReader::ended(Stop how) {
  stop_ = error_ != 0 ? Stop::readError : how;
  return false;
}

bool ListingReader::badLine(std::int64_t at) {
  ended(Stop::badLine);
  badLineAt_ = at;
  skipLine();  // so that the whole line has passed through the source
  return false;
}

bool ListingReader::next(PatchEntry& entry) {
  if (havePending_) {
    havePending_ = false;
    entry = pending_;
    return true;
  }
  if (stop_ != Stop::none) return false;
  skipSpace<false>();
  if (readFcLine(entry)) return true;
  if (peek() == kEnd) return ended(Stop::end);
  const std::int64_t at = consumed();
  if (atFcLine()) return endTrailer(at);
  RawEntry raw;
  if (!readLineEntry(raw)) return badLine(at);
  entry = toPatchEntry(raw);
  return true;
}

void ListingReader::skipFcLine() {
  std::size_t matched = 0;  // characters of kLongerThan just passed
  for (int c; (c = peek()) != kEnd;) {
    take();
    if (c == '\n') break;
    // The pattern's one repeated character is its blank, at its start.
    matched = c == kLongerThan[matched] ? matched + 1 : c == ' ' ? 1 : 0;
    if (matched == kLongerThan.size()) {
      differentLengths_ = true;
      matched = 1;
    }
  }
}

// After the entries: lines that fc prints to close its listing, and blank
// lines. An entry among them is refused by naming the first "FC:" line.
bool ListingReader::endTrailer(std::int64_t firstFcLine) {
  for (;;) {
    skipFcLine();
    skipSpace<false>();
    if (peek() == kEnd) return ended(Stop::end);
    if (atFcLine()) continue;
    const std::int64_t at = consumed();
    RawEntry raw;
    return badLine(readLineEntry(raw) ? firstFcLine : at);
  }
}

std::string badLineMessage(const ListingSource& source, std::int64_t at,
                           const std::string& listingPath) {
  constexpr std::size_t kShown = 80;
  std::int64_t line = 1;
  std::string text;  // the start of the line that holds `at`
  bool textDone = false;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  std::int64_t pos = 0;
  while (!textDone) {
    IoResult r = source(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (r.count < 0 && r.error == EINTR) continue;
    if (r.count <= 0) break;
    for (std::int64_t i = 0; i < r.count && !textDone; ++i, ++pos) {
      const char c = static_cast<char>(buffer[i]);
      if (c == '\n') {
        if (pos >= at) textDone = true;
        else {
          ++line;
          text.clear();
        }
      } else if (text.size() <= kShown) {
        text += c;
      } else if (pos >= at) {
        textDone = true;
      }
    }
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();  // CR LF line end
  const std::string head = "ERROR: can't parse listing line " + std::to_string(line) + " : ";
  if (!isTextLine(text, text.size() > kShown)) {
    return head + listingPath + " : not a text line (are FILE and LISTING swapped?)\n";
  }
  if (text.size() > kShown) {
    std::size_t end = kShown;  // not inside a character
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  return head + text + "\n";
}

}  // namespace mendbin
