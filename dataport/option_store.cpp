/*
 * Converts command-line words to numbers and keeps the OptionStore's state: one used flag per
 * word, a cursor and a firstFree mark. find leaves the cursor on the word after a matched option,
 * where a getter with positional false reads the value; a getter with positional true first moves
 * firstFree over used words and reads there. Flags are only ever set, never cleared, so firstFree
 * only moves forward and a consumed word never comes back as a positional word.
 */
#include "dataport/option_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dataport/digit_value.h"
#include "dataport/failure.h"

namespace dataport {

namespace {

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool parseNumber(const char* text, std::int64_t& value) {
  // The conversion reads the longest number at the start of the word; the
  // word is good when nothing follows it. The magnitude is gathered in 64
  // unsigned bits; once it passes 2^63, the largest magnitude any signed
  // 64-bit number has, the word is out of range.
  const char* p = text;
  while (isCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int base = 10;
  // The prefix needs a hexadecimal digit after it: "0x" and "0xg" take the octal branch instead,
  // read the 0 and fail on the 'x' left over.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2], 16) >= 0) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;  // the leading 0 is itself the first octal digit
  }
  const char* digits = p;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  for (int d; (d = digitValue(*p, base)) >= 0; ++p) {
    const auto b = static_cast<std::uint64_t>(base);
    // Tests magnitude * base + d > 2^63 without overflowing. For base 10 and d = 8, (2^63 - 8) /
    // 10 = 922337203685477580, so that magnitude still takes the 8 and becomes exactly 2^63, which
    // only a minus sign accepts.
    if (magnitude > (kLimit - static_cast<std::uint64_t>(d)) / b) tooLarge = true;
    if (!tooLarge) magnitude = magnitude * b + static_cast<std::uint64_t>(d);
  }
  if (p == digits) {
    // No number at all: the whole word remains, so only the empty word passes.
    value = 0;
    return *text == '\0';
  }
  if (*p != '\0' || tooLarge) return false;
  if (negative) {
    // 2^63 has no positive signed form to negate, so it becomes INT64_MIN directly.
    value = magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  } else {
    if (magnitude == kLimit) return false;
    value = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

OptionStore::OptionStore(int count, char** words)
    : last_(count > 0 ? count - 1 : 0), words_(words) {
  try {
    // With no words at all one flag is still made, and last_ 0 puts every cursor out of range.
    used_.assign(count > 0 ? static_cast<std::size_t>(count) : 1U, 0);
  } catch (const std::bad_alloc&) {
    throw Failure("Out of memory(Options aloc error)");
  }
}

bool OptionStore::inRange() const { return cursor_ >= 1 && cursor_ <= last_; }

void OptionStore::consume() {
  if (inRange()) used_[static_cast<std::size_t>(cursor_)] = 1;
  ++cursor_;
}

std::int32_t OptionStore::skipUsed(bool advance) {
  if (advance) {
    while (firstFree_ <= last_ && used_[static_cast<std::size_t>(firstFree_)] != 0) ++firstFree_;
    cursor_ = firstFree_;
  }
  return cursor_;
}

bool OptionStore::find(const char* option, bool fromFirstFree) {
  if (option == nullptr) return false;
  std::int32_t start = fromFirstFree ? skipUsed(true) : 1;
  // With fromFirstFree the cursor already sits on firstFree when it is saved, so that is where a
  // failed search leaves it.
  std::int32_t saved = cursor_;
  cursor_ = start;
  while (inRange()) {
    if (std::strcmp(words_[cursor_], option) == 0) {
      consume();
      return true;
    }
    ++cursor_;
  }
  cursor_ = saved;
  return false;
}

const char* OptionStore::valueWord(bool positional) {
  skipUsed(positional);
  return inRange() ? words_[cursor_] : nullptr;
}

bool OptionStore::getInt(std::int64_t& dst, bool positional) {
  const char* w = valueWord(positional);
  std::int64_t v = 0;
  if (w == nullptr || !parseNumber(w, v)) return false;
  dst = v;
  consume();
  return true;
}

bool OptionStore::getUnsigned(std::uint32_t& dst, bool positional) {
  const char* w = valueWord(positional);
  std::int64_t v = 0;
  if (w == nullptr || !parseNumber(w, v) || !fits32(v)) return false;
  dst = static_cast<std::uint32_t>(v);
  consume();
  return true;
}

bool OptionStore::getDouble(double& dst, bool positional) {
  const char* w = valueWord(positional);
  if (w == nullptr) return false;
  char* end = nullptr;
  double v = std::strtod(w, &end);
  // strtod converts nothing in the empty word and leaves end on its terminator, so that word gives
  // 0.0; "2.5q" stops at the q and is refused unconsumed.
  if (*end != '\0') return false;
  dst = v;
  consume();
  return true;
}

bool OptionStore::getString(std::string& dst, bool positional) {
  const char* w = valueWord(positional);
  if (w == nullptr) return false;
  dst = w;
  consume();
  return true;
}

}  // namespace dataport
