#pragma once
// A listing or patch, read from its start once per pass: a run reads it once
// to check every entry before the first byte is written, and once more to
// apply them. A file that cannot be repositioned (a pipe) is copied into an
// unnamed temporary file while it is first read, and read from there after.

#include <cstdio>
#include <string>

#include "mendbin/listing/listing_reader.h"
#include "mendbin/io/system_file.h"

namespace mendbin {

class ListingPasses {
 public:
  /// `head`: the bytes already read from the file's start (to tell its
  /// form), which a file that cannot be repositioned does not give again.
  /// REQUIRES: `file` is open, past `head`, and outlives the passes.
  explicit ListingPasses(SystemFile& file, std::string head = {})
      : file_(file), head_(std::move(head)) {}
  ~ListingPasses();
  ListingPasses(const ListingPasses&) = delete;
  ListingPasses& operator=(const ListingPasses&) = delete;

  /// A source that reads the listing from its start. A later pass may read
  /// only what the first pass read, and meets the read error that ended the
  /// first pass where it met it. Failures (repositioning, the temporary
  /// file) show as read errors of the source.
  ListingSource begin();

 private:
  IoResult readFirst(std::uint8_t* dst, std::int64_t n);
  IoResult readCopy(std::uint8_t* dst, std::int64_t n);

  SystemFile& file_;
  std::string head_;
  std::size_t headGiven_ = 0;
  int passes_ = 0;
  bool seekable_ = true;
  std::FILE* copy_ = nullptr;  ///< the copy of a listing that cannot be repositioned
  int copyError_ = 0;          ///< why the copy could not be made
  int readError_ = 0;          ///< the read error that ended the first pass
};

}  // namespace mendbin
