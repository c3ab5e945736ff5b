#pragma once
// The value of one digit of a number written in a base up to 36, as every
// reader of dataport's words and texts takes it: 0-9, then a-z or A-Z as
// 10 to 35.

namespace dataport {

/// Value of `c` as a digit of `base` (2 to 36), or -1 when it is none.
constexpr int digitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  return v < base ? v : -1;
}

}  // namespace dataport
