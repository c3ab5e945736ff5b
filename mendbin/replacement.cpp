/*
 * Builds OUT in a temporary file made beside its final path. commit() syncs it, closes it and
 * moves it into place. The destructor removes it when commit() never finished.
 */
#include "mendbin/replacement.h"

#include "mendbin/messages.h"

namespace mendbin {

Replacement::Replacement(std::string target) : target_(std::move(target)) {}

Replacement::~Replacement() {
  // temp_ is empty after a failed create() or a completed commit(), so nothing is removed then.
  if (temp_.empty()) return;
  file_.close();
  removeFile(temp_);
}

std::string Replacement::create() {
  place_ = finalPath(target_);
  if (int error = file_.createTemporary(place_, temp_); error != 0) {
    temp_.clear();
    return fileError("can't create temporary file for", target_, error);
  }
  return {};
}

OutputStream::Sink Replacement::sink() {
  return [this](const std::uint8_t* src, std::int64_t n) { return file_.write(src, n); };
}

std::string Replacement::commit() {
  // The file is synced and closed before the replacement, so the file that takes the target's
  // place is complete.
  if (int error = file_.sync(); error != 0) return fileError("failed flush file", target_, error);
  if (int error = file_.close(); error != 0) return fileError("failed flush file", target_, error);
  if (int error = replaceFile(temp_, place_); error != 0) {
    return fileError("can't replace file", target_, error);
  }
  temp_.clear();
  return {};
}

std::string Replacement::writeError(int error) const {
  return fileError("can't write to file", target_, error);
}

}  // namespace mendbin
