/*
 * Returns argv's words unchanged, one string each, the program's name first.
 */
#include "common/command_line.h"

namespace tools {

std::vector<std::string> commandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace tools
