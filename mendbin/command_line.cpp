/*
 * Turns argv into what mendbin does: the usage and version texts, the apply options read from
 * words 3 and 4 into Settings, and the "-m OLD NEW [OUT]" form read into MakeWords. isMakeCommand
 * picks the form before readMakeWords runs. Failures come back as ready-to-print error messages,
 * and an empty message means success.
 */
#include "mendbin/command_line.h"

#include <cstring>

#include "tools_version.h"

namespace mendbin {

const char kUsage[] =
    "mendbin - apply binary diff from windows file compare command\n"
    "version 20131213\n"
    "\n"
    "Usage: mendbin  DIFF_FILE  FILE_TO_PATCH [-n] [-r] [-c]\n"
    "Usage: mendbin  -m OLD NEW [OUT]\n"
    " apply DIFF_FILE to FILE_TO_PATCH\n"
    " -n  (optional) not verify data (dont validate BYTE_ORG)\n"
    " -r  (optional) revert (switch BYTE_ORG and BYTE_PATCH)\n"
    " -c  (optional) check only: verify the whole DIFF_FILE, write nothing\n"
    " DIFF_FILE is difference file created by MS Windows 'fc /B' command.\n"
    " DIFF_FILE first line is comment\n"
    "           each other line format 'HEX_OFFSET: HEX_BYTE_ORG HEX_BYTE_PATCH'\n"
    " HEX_OFFSET is handled as 32bit integers. HEX_BYTE as unsigned byte.\n"
    " Only errors are printed.\n"
    " -m  make the listing of OLD and NEW as 'fc /B OLD NEW' prints it (to OUT, or\n"
    "     to standard output); OUT ending in .ips or .bps: an IPS or BPS patch instead.\n"
    " DIFF_FILE may be an IPS patch (it starts with PATCH) or a BPS patch (BPS1);\n"
    " a BPS patch is applied only to the file it was made for (-n: to any file).\n";

std::string versionLine() { return std::string("mendbin ") + TOOLS_VERSION + "\n"; }

std::string unknownOptionMessage(const std::string& word) {
  return "ERROR: unknown option : " + word + "\n";
}

Settings readOptionWords(int argc, const char* const* argv, std::optional<std::string>& refused) {
  Settings settings;
  refused.reset();
  // The loop starts at 3 because argv[1] and argv[2] are DIFF_FILE and FILE_TO_PATCH.
  for (int i = 3; i < argc; ++i) {
    const char* word = argv[i];
    // A word shorter than two characters, such as "n" or "", gives '\0' and is refused. From "-rn"
    // only 'r' is read.
    const char letter = std::strlen(word) >= 2 ? word[1] : '\0';
    // Only argv[3] and argv[4] are read. Any word at index 5 is refused, even a valid option word.
    if (i > 4 || (letter != 'n' && letter != 'r' && letter != 'c')) {
      refused = word;
      break;
    }
    if (letter == 'n') settings.verify = false;
    if (letter == 'r') settings.revert = true;
    if (letter == 'c') settings.checkOnly = true;
  }
  return settings;
}

bool isMakeCommand(int argc, const char* const* argv) {
  return argc >= 2 && std::strcmp(argv[1], "-m") == 0;
}

std::string readMakeWords(int argc, const char* const* argv, MakeWords& words) {
  if (argc < 4) return "ERROR: -m needs OLD and NEW\n";
  // A sixth word (index 5) is reported like an unknown option.
  if (argc > 5) return unknownOptionMessage(argv[5]);
  words.oldPath = argv[2];
  words.newPath = argv[3];
  words.outPath = argc == 5 ? argv[4] : "";
  // This check runs after `words` is filled, so on this error `words` still holds the paths.
  for (int i = 2; i < argc; ++i) {
    if (argv[i][0] == '\0') return "ERROR: an empty word is no file name\n";
  }
  return {};
}

}  // namespace mendbin
