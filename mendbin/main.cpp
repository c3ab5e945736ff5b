// mendbin: applies a byte-difference listing in the form of `fc /B`, or a
// patch, to a file, and makes them ("-m"). Only errors are printed; see
// command_line.h for the command line, run.h for how a listing is checked
// and applied, patch_form.h for the other forms of patch.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "mendbin/command_line.h"
#include "mendbin/listing/listing_passes.h"
#include "mendbin/listing/listing_reader.h"
#include "mendbin/listing/listing_text.h"
#include "mendbin/make_command.h"
#include "mendbin/messages.h"
#include "mendbin/patch_form.h"
#include "mendbin/listing/patcher.h"
#include "mendbin/run.h"
#include "mendbin/io/system_file.h"

namespace {

void printError(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }
void printOutput(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The first bytes of a patch file, by which its form is told.
std::string readHead(mendbin::SystemFile& file) {
  std::string head(mendbin::kLongestMagic, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    mendbin::IoResult r =
        file.read(reinterpret_cast<std::uint8_t*>(head.data()) + got,
                  static_cast<std::int64_t>(head.size() - got));
    if (r.count < 0 && r.error == EINTR) continue;
    if (r.count <= 0) break;  // a read error shows again when the listing is read
    got += static_cast<std::size_t>(r.count);
  }
  head.resize(got);
  return head;
}

}  // namespace

int main(int rawArgc, char** rawArgv) {
  using namespace mendbin;
  useBinaryStandardStreams();
  // The words in UTF-8 (on Windows from the wide command line).
  std::vector<std::string> words = tools::commandLineWords(rawArgc, rawArgv);
  std::vector<char*> wordPointers;
  for (std::string& w : words) wordPointers.push_back(w.data());
  wordPointers.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  char** const argv = wordPointers.data();

  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(versionLine().c_str(), stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (isMakeCommand(argc, argv)) {
    MakeWords files;
    if (std::string error = readMakeWords(argc, argv, files); !error.empty()) {
      printError(error);
      return 1;
    }
    return runMake(files, printError);
  }
  std::optional<std::string> refused;
  const Settings settings = readOptionWords(argc, argv, refused);
  if (refused) {
    printError(unknownOptionMessage(*refused));
    return 1;
  }
  const std::string listingPath = argv[1];
  const std::string targetPath = argv[2];

  SystemFile listingFile;
  if (int error = listingFile.open(argv[1], false); error != 0) {
    printError(fileError("can't open file", listingPath, error));
    return 1;
  }
  std::string head = readHead(listingFile);
  const PatchForm* form = formOfPatch(head);
  ListingPasses passes(listingFile, std::move(head));
  if (form != nullptr) {
    if (settings.revert) {
      printError(revertNeedsListing(listingPath));
      return 1;
    }
    ApplyInput in{[&passes] { return passes.begin(); }, listingPath, targetPath, settings,
                  printError, printOutput};
    return form->apply(in);
  }
  auto beginText = [&passes] { return listingText(passes.begin()); };
  ListingReader listing(beginText());
  listing.readFirstLine();
  if (listing.error() != 0) {
    printError(listingReadError(listingPath, listing.error()));
    return 1;
  }

  // A check writes nothing, so it needs no write access to the file.
  SystemFile target;
  if (int error = target.open(argv[2], !settings.checkOnly); error != 0) {
    printError(fileError("can't open file", targetPath, error));
    return 1;
  }
  Patcher patcher(target, targetPath, settings, target.holdsData(), printError);
  int code = runListing(listing, beginText, listingPath, patcher, settings, printError, printOutput);
  listingFile.close();
  if (code == 0 && !settings.checkOnly) {
    if (int error = target.close(); error != 0) {
      printError(fileError("failed flush file", targetPath, error));
      return 1;
    }
  }
  return code;
}
