#pragma once
// The command-line words of this process in UTF-8. On Windows they come
// from the wide command line, so that any file name works whatever the
// system's code page; elsewhere they are argv as given. One implementation
// per platform (command_line_posix.cpp, command_line_win32.cpp).

#include <string>
#include <vector>

namespace tools {

/// The words of the command line, the program's name first.
std::vector<std::string> commandLineWords(int argc, char** argv);

}  // namespace tools
