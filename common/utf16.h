#pragma once
// UTF-16 turned into UTF-8 unit by unit, the same on every platform: for the
// text of a UTF-16 file as it is read, and for the Windows system's words.

#include <string>

namespace tools {

/// Turns UTF-16 code units, given one by one, into UTF-8. A surrogate that
/// pairs with nothing becomes U+FFFD.
class Utf16ToUtf8 {
 public:
  /// Appends to `out` the UTF-8 of `unit`, or of the pair that it ends.
  void add(char16_t unit, std::string& out);
  /// Ends the text: a high surrogate still waiting for its pair becomes U+FFFD.
  void finish(std::string& out);

 private:
  char16_t high_ = 0;  ///< a high surrogate waiting for its pair; 0 when none
};

}  // namespace tools
