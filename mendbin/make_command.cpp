/*
 * Runs "-m": opens OLD, then NEW, and measures both. It picks the maker from OUT's extension and
 * streams the patch through an OutputStream into standard output or into a Replacement's temporary
 * file. That file takes OUT's place only after the maker and the stream's final flush have both
 * succeeded. Any error is reported and gives exit code 1.
 */
#include "mendbin/make_command.h"

#include <memory>

#include "mendbin/listing/listing_maker.h"
#include "mendbin/listing/listing_reader.h"
#include "mendbin/messages.h"
#include "mendbin/patch_form.h"
#include "mendbin/io/replacement.h"

namespace mendbin {
namespace {

// Opens a file to compare and measures it; "" or the error message.
std::string openInput(SystemFile& file, const std::string& name, std::int64_t& size) {
  if (int error = file.open(name.c_str(), false); error != 0) {
    return fileError("can't open file", name, error);
  }
  if (int error = file.size(size); error != 0) return fileError("can't read from file", name, error);
  return {};
}

}  // namespace

int runMake(const MakeWords& words, const Report& report) {
  // This is checked before either input is opened, so a clashing OUT causes no reading or writing.
  for (const std::string& input : {words.oldPath, words.newPath}) {
    if (!words.outPath.empty() && sameFile(words.outPath, input)) {
      report("ERROR: output file is also an input file : " + words.outPath + "\n");
      return 1;
    }
  }
  SystemFile oldFile, newFile;
  MakeInput in{oldFile, newFile, words.oldPath, words.newPath};
  std::string error = openInput(oldFile, in.oldName, in.oldSize);
  // NEW is opened only after OLD has opened and been measured.
  if (error.empty()) error = openInput(newFile, in.newName, in.newSize);
  if (!error.empty()) {
    report(error);
    return 1;
  }
  const PatchForm* form = words.outPath.empty() ? nullptr : formForOutput(words.outPath);
  // With no OUT, or an OUT that no form claims, the listing maker is used.
  const MakeFn make = form != nullptr ? form->make : makeListing;

  std::unique_ptr<Replacement> outFile;
  OutputStream::Sink sink = writeStandardOutput;
  if (!words.outPath.empty()) {
    outFile = std::make_unique<Replacement>(words.outPath);
    if (error = outFile->create(); !error.empty()) {
      report(error);
      return 1;
    }
    sink = outFile->sink();
  }
  OutputStream out(sink);
  error = make(in, out);
  if (!error.empty()) {
    report(error);
    return 1;
  }
  // Flushes whatever the stream still holds; a failure here is reported against OUT, or against
  // "stdout" when there is no OUT.
  if (int e = out.finish(); e != 0) {
    report(outFile ? outFile->writeError(e) : fileError("can't write to file", "stdout", e));
    return 1;
  }
  if (outFile) {
    if (error = outFile->commit(); !error.empty()) {
      report(error);
      return 1;
    }
  }
  // Only a listing gets the length note, and only when OLD and NEW differ in size.
  if (form == nullptr && in.oldSize != in.newSize) {
    report(lengthNote(words.outPath.empty() ? "stdout" : words.outPath));
  }
  return 0;
}

}  // namespace mendbin
