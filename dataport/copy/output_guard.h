#pragma once
// The files a run reads. No run changes one of them: an output that leads
// to an input (by the same name, another name, a hard or symbolic link) is
// refused before anything is written, whatever its open mode ("-a" would
// change an input as much as "wb").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataport/io/file_status.h"

namespace dataport {

class InputFiles {
 public:
  /// Adds the file `name` leads to, when it exists, and the name itself.
  void add(const std::string& name);
  /// Adds a file already found by its identity (a numbered input).
  void add(const io::FileId& id);
  /// True when `name` leads to one of the inputs.
  bool leadsToInput(const std::string& name) const;
  /// True when `entry` is the very directory entry of an input name.
  bool isInputEntry(const std::string& entry) const;
  /// Throws "<out>:output file is also an input file\n" when `out` leads to
  /// an input.
  void refuse(const std::string& out) const;
  /// The outputs of a run that writes a data file and its header file: each
  /// refused as refuse() does, and "<out>:output file is also the header
  /// output\n" when both lead to one file.
  void refuse(const std::string& out, const std::string& headerOut) const;

 private:
  std::vector<std::string> names_;
  // Many inputs are added (one per numbered file, millions of them) and few
  // outputs asked about: the lists are sorted when first asked after an
  // addition. Inputs nearly always share one device: for the device of the
  // first, only the file numbers are kept.
  std::optional<std::uint64_t> dev_;
  mutable std::vector<std::uint64_t> inos_;  ///< files on dev_
  mutable std::vector<io::FileId> ids_;      ///< files on other devices
  mutable bool sorted_ = true;
};

}  // namespace dataport
