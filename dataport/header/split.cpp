// Split mode: every element of the header whose position is in range goes
// out of the data file, either into a numbered file of its own ("-f") or
// into the one output file, each followed by the separator, or as the
// entries of a translation file ("-fmt").

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "dataport/copy/copy_element.h"
#include "dataport/copy/gathered_copy.h"
#include "dataport/copy/output_guard.h"
#include "dataport/failure.h"
#include "dataport/io/console.h"
#include "dataport/io/file_helpers.h"
#include "dataport/job.h"

namespace dataport {
namespace {

/// The line of each element that goes into the DFile.
void traceElement(std::int64_t pos, std::int64_t size) {
  io::out("%lld  %lld\n", static_cast<long long>(pos), static_cast<long long>(size));
}

}  // namespace

bool Job::holdsNoBytes(const Element& e) const {
  return nobytes && dataBytes >= 0 && e.pos >= 0 && e.pos <= dataBytes &&
         e.size > dataBytes - e.pos;
}

std::string Job::noBytesHint(const Element& e, const std::string& name,
                             std::int64_t fileBytes) const {
  if (nobytes || e.pos < 0 || e.pos > fileBytes || e.size <= fileBytes - e.pos) return "";
  return name + ": if records past the end hold no bytes (as an ELF .bss does), add -nb\n";
}

// A record that starts at or behind the end of the data file has nothing to
// write: it is left out, with a notice; with "-nb" so is one that starts
// inside (or at the end) and runs past it. Without "-nb" that one would be
// written cut: the split is refused before any output.
void Job::checkBounds() {
  const std::int64_t size = io::fileSize(disk, iname);
  if (size < 0) return;
  dataBytes = size;
  std::erase_if(elements, [&](const Element& e) {
    if (e.pos >= pmin && (e.pos < pmax || e.pos == size) && holdsNoBytes(e)) {
      io::err("record %d at %lld runs past the end of %s (%lld bytes): left out\n",
              static_cast<int>(e.index), static_cast<long long>(e.pos), iname.c_str(),
              static_cast<long long>(e.size));
      return true;
    }
    if (e.pos < size || e.pos < pmin) return false;
    io::err("record %d at %lld lies beyond the end of %s: left out\n", static_cast<int>(e.index),
            static_cast<long long>(e.pos), iname.c_str());
    return true;
  });
  std::int32_t n = 0;
  for (const Element& e : elements) {
    if (!posInRange(e.pos)) continue;
    if (e.size < 0 || e.size > size - e.pos) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "Error: element %d (position %lld, %lld bytes) runs past the end of %s (%lld "
                    "bytes)\n",
                    static_cast<int>(n), static_cast<long long>(e.pos),
                    static_cast<long long>(e.size), iname.c_str(), static_cast<long long>(size));
      throw Failure(text + noBytesHint(e, iname, size));
    }
    ++n;
  }
}

// Numbered files are read back up to the first missing number: a file of an
// earlier run right behind the last one written would be taken as well.
void Job::noticeLeftovers(const std::string& base, std::int32_t count) {
  const std::string next = base + numberSuffix(count);
  if (io::fileSize(disk, next) < 0) return;
  io::err("%s and the numbered files after it are left from an earlier run: a join would take "
          "them\n",
          next.c_str());
}

void Job::splitElements() {
  const std::string out = oname;
  const std::string dataName = iname;

  // With "-c"/"-cl" the elements come from the input's kept beginning.
  cutInputIfAsked(iname);

  loadElements();
  htype.printHtype();
  checkBounds();
  const std::int32_t inRange = countInRange();
  if (inRange == 0) {
    // Nothing to write: no output file is created or changed.
    io::err("no element lies in range\n");
    return;
  }

  const bool convert = tblname.has_value();
  const int reverse = static_cast<int>(tblreverse);
  std::int64_t written = 0;  // the copy's output count; split has no use for it

  // With "-tr" a hex-key table converts text to bytes here: every text is
  // converted ahead, before any output is written. Elements are numbered
  // as the numbered files are, in range only.
  std::int32_t number = 0;
  for (const Element& e : elements) {
    if (!posInRange(e.pos)) continue;
    prepareElement(*this, iname, e.pos, e.size, reverse, number++, blockkind, block, fill);
  }

  if (textform != exchange::TextForm::kDFile) {
    std::vector<TextPiece> pieces;
    for (const Element& e : elements) {
      if (posInRange(e.pos)) {
        pieces.push_back({iname, e.pos, e.size, e.index, dataName + ":" + std::to_string(e.pos)});
      }
    }
    writeTexts(pieces, dataName);
    return;
  }

  if (perfile) {
    // Every numbered name is checked before the first file is written.
    for (std::int32_t n = 0; n < inRange; ++n) inputs.refuse(out + numberSuffix(n));
    // Numbers go to the in-range elements only, without gaps. An element that
    // trimming leaves empty is not written by the copy, yet it still gets its
    // (empty) file: a missing number would end the list when the files are
    // read back, and a file of an earlier run would stand in for the element.
    std::int32_t n = 0;
    for (const Element& e : elements) {
      if (!posInRange(e.pos)) continue;
      const std::string name = out + numberSuffix(n);
      copyNumber = n;
      if (copyElement(*this, iname, name, e.pos, 0, e.size, omode.c_str(), convert, reverse,
                      written, blockkind, block, fill) == 0) {
        mustWriteAt(name, nullptr, 0, 0, omode.c_str());
      }
      ++n;
    }
    noticeLeftovers(out, n);
    return;
  }

  // Creates or empties the output ("wb"), or leaves its content ("ab").
  inputs.refuse(out);
  mustWriteAt(out, nullptr, 0, 0, omode.c_str());
  writeDFile(out);
}

// Both files stay open while the elements go through. Elements whose bytes
// go out as they are go many at a time (gathered_copy.h), and their lines
// are traced once they are out; any other, and a run that could not go at
// once, one by one.
void Job::writeDFile(const std::string& out) {
  const bool convert = tblname.has_value();
  const int reverse = static_cast<int>(tblreverse);
  std::int64_t written = 0;  // the copy's output count; split has no use for it
  const std::span<const std::uint8_t> separatorBytes = separator();
  const io::HeldFile data(disk, iname, "rb");
  const io::HeldFile dfile(disk, out, "ab");
  std::vector<io::Disk::Piece> pieces;
  std::int32_t n = 0;
  for (std::size_t k = 0; k < elements.size();) {
    const std::size_t end = gatheredRun(*this, k, pieces);
    if (end > k && copyGathered(*this, data.ref(), dfile.ref(), pieces, n)) {
      for (const io::Disk::Piece& p : pieces) {
        if (io::isQuiet()) break;
        traceElement(p.off, p.n);
        traceCopyStart(*this, blockkind, block);
      }
      k = end;
      continue;
    }
    for (const std::size_t stop = std::max(end, k + 1); k < stop; ++k) {
      const Element& e = elements[k];
      if (!posInRange(e.pos)) continue;
      traceElement(e.pos, e.size);
      copyNumber = n++;
      copyElement(*this, data.ref(), dfile.ref(), e.pos, 0, e.size, "ab", convert, reverse,
                  written, blockkind, block, fill);
      if (!sepindata) {
        mustWriteAt(dfile.ref(), separatorBytes.data(), 0, std::ssize(separatorBytes), "ab");
      }
    }
  }
}

}  // namespace dataport
