#pragma once
// Making a listing: the text that `fc /B OLD NEW` prints.
//
//   Comparing files OLD and NEW
//   00000007: 57 77
//   FC: NEW longer than OLD
//
// The first line names both files as typed; one line "%08X: %02X %02X" per
// byte that differs where both files have bytes (offset, byte of OLD, byte
// of NEW); then, when the lengths differ, which file is longer, or
// "FC: no differences encountered" for equal files; and a blank line, as fc
// ends. Lines end in CR LF.

#include <string>
#include <vector>

#include "mendbin/patch_form.h"

namespace mendbin {

/// Files from this size on have offsets that 8 hexadecimal digits cannot hold.
inline constexpr std::int64_t kListingLimit = std::int64_t{1} << 32;

/// Writes the listing of `in` to `out`. Returns "" or the error message: a
/// file of 4 GiB or more ("ERROR: files of 4 GiB or more can't be listed :
/// NAME", before anything is put) or a failed read.
std::string makeListing(MakeInput& in, OutputStream& out);

/// Reads up to n bytes, as many as the file gives before its end. Returns
/// the count, or -1 with the error number.
IoResult readFull(SystemFile& file, std::uint8_t* dst, std::int64_t n);

/// Reads the first n bytes of `file` (named `name`) into `bytes`. Returns
/// "" or the error message; a file that ends before n bytes (it shrank since
/// it was measured) is a read error.
std::string readStart(SystemFile& file, const std::string& name, std::vector<std::uint8_t>& bytes,
                      std::int64_t n);

}  // namespace mendbin
