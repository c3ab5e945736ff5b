#pragma once
// The one form of mendbin's file errors.

#include <string>

namespace mendbin {

/// "ERROR: <what> : <path> : <error text>\n", the error text being the
/// runtime library's for the error number.
std::string fileError(const char* what, const std::string& path, int error);

/// "ERROR: -r needs a listing : <patch>\n": a patch of another form has no
/// way back.
std::string revertNeedsListing(const std::string& patch);

}  // namespace mendbin
