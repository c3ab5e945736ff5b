/*
 * Builds mendbin's error lines, each beginning with "ERROR: " and ending with a newline.
 */
#include "mendbin/messages.h"

#include <cstring>

namespace mendbin {

std::string fileError(const char* what, const std::string& path, int error) {
  return std::string("ERROR: ") + what + " : " + path + " : " + std::strerror(error) + "\n";
}

std::string revertNeedsListing(const std::string& patch) {
  return "ERROR: -r needs a listing : " + patch + "\n";
}

}  // namespace mendbin
