/*
 * Converts between UTF-8 and the system's UTF-16: widening through the system call, narrowing
 * through Utf16ToUtf8.
 */
#include "common/wide_text.h"

#include <windows.h>

#include "common/utf16.h"

namespace tools {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call, with no buffer, only returns the length needed; the second fills it.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& utf16) {
  Utf16ToUtf8 text;
  std::string s;
  for (const wchar_t unit : utf16) text.add(static_cast<char16_t>(unit), s);
  text.finish(s);
  return s;
}

}  // namespace tools
