#include "dataport/header/element.h"

#include <cstdio>

namespace dataport {

// Written out by hand: a join of many numbered files makes one per file.
std::string numberSuffix(std::int32_t n) {
  char text[16];
  if (n < 0) {
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(n));
    return text;
  }
  char* const end = text + sizeof text;
  char* p = end;
  auto v = static_cast<std::uint32_t>(n);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (end - p < 3) *--p = '0';
  *--p = '.';
  return std::string(p, end);
}

}  // namespace dataport
