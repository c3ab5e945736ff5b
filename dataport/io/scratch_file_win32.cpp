/*
 * Asks Windows for its temporary folder in UTF-16 and returns it as UTF-8, ending in a separator.
 */
#include <windows.h>

#include "dataport/io/scratch_file.h"
#include "dataport/io/wide_text.h"

namespace dataport::io {

std::string temporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, path);
  // Zero means failure; above MAX_PATH means the buffer was too small.
  if (n == 0 || n > MAX_PATH) return ".\\";
  std::string folder = narrow(std::wstring(path, n));
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

}  // namespace dataport::io
