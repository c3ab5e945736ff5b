#pragma once
// UTF-8 and the UTF-16 of the Windows system functions. Both programs carry
// every name and command-line word as UTF-8; only their Windows files
// convert. Implemented for Windows only (wide_text_win32.cpp).

#include <string>

namespace tools {

/// UTF-16 of a UTF-8 text (invalid bytes become U+FFFD).
std::wstring widen(const std::string& utf8);
/// UTF-8 of a UTF-16 text (unpaired surrogates become U+FFFD; see utf16.h).
std::string narrow(const std::wstring& utf16);

}  // namespace tools
