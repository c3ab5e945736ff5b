/*
 * create() chooses how the new content reaches the target, and commit() carries it out. There are
 * three ways: rename the temporary file over place_, copy its bytes back into place_ when inPlace_
 * is set, or write straight into an existing device or pipe with no temporary file. The destructor
 * removes temp_ unless it was cleared first.
 */
#include "mendbin/io/replacement.h"

#include <cerrno>
#include <vector>

#include "mendbin/io/file_access.h"
#include "mendbin/messages.h"

namespace mendbin {

Replacement::Replacement(std::string target) : target_(std::move(target)) {}

Replacement::~Replacement() {
  if (temp_.empty()) return;
  file_.close();
  removeFile(temp_);
}

std::string Replacement::create() {
  place_ = finalPath(target_);
  const FileFacts old = fileFacts(place_);
  // This is an existing file that is neither regular nor a folder, such as a device or pipe. It is
  // opened and written directly, and temp_ stays empty, which commit() and the destructor both
  // test.
  if (old.exists && !old.regular && !old.directory) {
    if (int error = file_.openToWrite(place_.c_str()); error != 0) {
      return fileError("can't open file", target_, error);
    }
    return {};
  }
  if (int error = file_.createTemporary(place_, temp_); error != 0) {
    temp_.clear();
    return fileError("can't create temporary file for", target_, error);
  }
  const FileFacts made = file_.facts();
  // A second link, or an owner or group that createTemporary could not carry over, sends commit()
  // to writeBack(). For example, a file with links 2, or old.owner 0 while the temporary file kept
  // this user's id, is written back rather than renamed.
  inPlace_ = old.exists && (old.links > 1 || made.owner != old.owner || made.group != old.group);
  return {};
}

OutputStream::Sink Replacement::sink() {
  return [this](const std::uint8_t* src, std::int64_t n) { return file_.write(src, n); };
}

std::string Replacement::commit() {
  if (temp_.empty()) {  // a device: written already
    if (int error = file_.close(); error != 0) return fileError("failed flush file", target_, error);
    return {};
  }
  if (inPlace_) return writeBack();
  if (int error = file_.sync(); error != 0) return fileError("failed flush file", target_, error);
  if (int error = file_.close(); error != 0) return fileError("failed flush file", target_, error);
  if (int error = replaceFile(temp_, place_); error != 0) {
    return fileError("can't replace file", target_, error);
  }
  // After the rename nothing is left at temp_. Clearing it keeps the destructor from removing a
  // file by that name.
  temp_.clear();
  return {};
}

// Copies the temporary file over the file's own bytes, cuts the file to its
// length and removes the temporary file.
std::string Replacement::writeBack() {
  std::int64_t size = 0;
  if (int error = file_.size(size); error != 0) {
    return fileError("can't read from file", temp_, error);
  }
  SystemFile place;
  if (int error = place.open(place_.c_str(), true); error != 0) {
    return fileError("can't open file", target_, error);
  }
  auto failed = [this](const std::string& message) {
    const std::string kept = temp_;
    temp_.clear();  // the new content stays for the user
    return message + "ERROR: " + target_ + " is half written; its new content is in : " + kept +
           "\n";
  };
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (std::int64_t at = 0; at < size;) {
    const IoResult r = readAllAt(file_, at, block.data(), static_cast<std::int64_t>(block.size()));
    if (r.count <= 0) {
      // Nothing has been written into the target yet, so it is unchanged and the temporary file
      // may be removed as usual.
      if (at == 0) return fileError("can't read from file", temp_, r.count < 0 ? r.error : EIO);
      return failed(fileError("can't read from file", temp_, r.count < 0 ? r.error : EIO));
    }
    if (int error = writeAllAt(place, at, block.data(), r.count); error != 0) {
      return failed(fileError("can't write to file", target_, error));
    }
    at += r.count;
  }
  // This cuts off the old tail when the new content is shorter than the old file.
  int error = place.resize(size);
  if (error == 0) error = place.sync();
  if (error == 0) error = place.close();
  if (error != 0) return failed(fileError("failed flush file", target_, error));
  // temp_ stays set, so the destructor removes the temporary file whose bytes now sit in the
  // target.
  return {};
}

std::string Replacement::writeError(int error) const {
  return fileError("can't write to file", target_, error);
}

std::string roomFor(const std::string& target, std::uint64_t bytes) {
  std::int64_t free = 0;
  // A failure to learn the free space is taken as enough room.
  if (freeSpace(finalPath(target), free) != 0 || bytes <= static_cast<std::uint64_t>(free)) {
    return {};
  }
  return "ERROR: not enough space for the patched file : " + target + " : " +
         std::to_string(bytes) + " bytes needed, " + std::to_string(free) + " free\n";
}

}  // namespace mendbin
