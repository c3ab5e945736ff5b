/*
 * Reads an element's bytes from a file and, when the job has a table, turns them into the text
 * split would write. readBytes does the read and the short-read check. exportedText builds on it,
 * streaming the range through the hex-key table or converting the read bytes with the TBS table in
 * the direction given by tblreverse.
 */
#include "dataport/copy/element_text.h"

#include "dataport/failure.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/job.h"
#include "dataport/table/hex_table.h"
#include "dataport/table/tbs_table.h"

namespace dataport {

std::vector<std::uint8_t> readBytes(Job& job, const std::string& name, std::int64_t off,
                                    std::int64_t size) {
  // A size of zero or less gives an empty vector, and no read is made.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
  if (size > 0 && io::readAt(job.disk, name, bytes.data(), off, size) != size) {
    // A file the run wrote itself (a scratch file) reads short when its
    // writes failed, which may show only now: that failure is the reason.
    const std::string failedWrites = job.incompleteOutputs();
    // Failed writes of the run take the place of the read problem as the reason.
    throw Failure(!failedWrites.empty() ? failedWrites
                                        : io::readProblem(job.disk, name) + "Error: coping data\n");
  }
  return bytes;
}

std::vector<std::uint8_t> exportedText(Job& job, const std::string& name, std::int64_t off,
                                       std::int64_t size) {
  std::vector<std::uint8_t> bytes = readBytes(job, name, off, size);
  if (!job.tblname) return bytes;
  const int direction = static_cast<int>(job.tblreverse);
  std::vector<std::uint8_t> text;
  if (job.hextable) {
    std::string unmatched;
    // The hex-key path reads the range from disk again as it streams. The bytes read above only
    // serve the size check here, and unmatched input is collected but not reported.
    job.hextable->streamRange(job.disk, name, off, size, direction,
                              [&](const std::uint8_t* p, std::int64_t n) {
                                text.insert(text.end(), p, p + n);
                                return true;
                              },
                              unmatched);
  } else {
    table::tbsTable().convertBlock(direction, bytes, true, text);
  }
  return text;
}

}  // namespace dataport
