// Join mode: builds a new data file with a fresh header from a DFile or from
// numbered files alone.
//
// The output holds hbase fill bytes, the header, and the elements back to
// back (with an HFILE name the fill bytes and the header go to hdrname and
// the output holds only the elements). The header is built before the
// copies from the planned sizes, and built and written again when a copy
// wrote another length (block padding, trimming) or a table converted.
// Positions are file positions in the output; buildHeader stores pos - pbase.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "dataport/copy/copy_element.h"
#include "dataport/copy/output_guard.h"
#include "dataport/copy/pad_to_exact.h"
#include "dataport/header/arith.h"
#include "dataport/io/console.h"
#include "dataport/job.h"

namespace dataport {
namespace {

/// Where the DFile's next element starts, after the one of `size` bytes at
/// readPos and its separator.
std::int64_t nextInDFile(const Job& job, std::int64_t readPos, std::int64_t size) {
  return job.perfile ? readPos : readPos + size + (job.sepindata ? 0 : std::ssize(job.separator()));
}

/// Rewrites `elements` as join will write them: back to back from where the
/// scan planned the first, each moved to a unit boundary and padded to whole
/// size units as putElement does, with the length its copy will write.
/// Returns the end of the last one.
std::int64_t planElements(Job& job) {
  std::int64_t at = job.elements[0].pos;
  std::int64_t readPos = 0;
  for (Element& e : job.elements) {
    const auto length =
        plannedLength(job, job.perfile ? io::FileRef(job.sourceOf(e.index)) : io::FileRef(job.iname),
                      job.perfile ? 0 : readPos, e.size, job.blockkind, job.block, job.fill);
    readPos = nextInDFile(job, readPos, e.size);
    e.size = job.fields.padSize(length, job.shift);
    e.pos = job.fields.alignPosition(at, job.pbase);
    at = arith::add(e.pos, e.size);
  }
  return at;
}

}  // namespace

// The element's new length is the count of output bytes the copy kept in
// `real` with a table, and the copy's return without one. With position
// units the element first moves up to the next unit boundary (counted from
// pbase), fill bytes standing before it; with size units it is padded with
// fill bytes until its size less the "-sa" shift is a whole number of units,
// the value the size field stores.
Job::PutFiles::PutFiles(Job& job) : out(job.disk, job.oname, "ab") {
  if (!job.perfile) dfile.emplace(job.disk, job.iname, "rb");
}

void Job::putElement(Element& e, std::int32_t number, std::int32_t id, std::int64_t& readPos,
                     const PutFiles& files) {
  const io::FileRef out = files.out.ref();
  const std::int64_t aligned = fields.alignPosition(e.pos, pbase);
  if (aligned != e.pos) {
    mustFillAt(out, fill, 0, arith::sub(aligned, e.pos), "ab");
    e.pos = aligned;
  }
  std::int64_t real = 0;
  copyNumber = id;
  const std::string numbered = files.dfile ? std::string() : sourceOf(number);
  const std::int64_t written = copyElement(
      *this, files.dfile ? files.dfile->ref() : io::FileRef(numbered), out, perfile ? 0 : readPos,
      0, e.size, "ab", tblname.has_value(), 1 - static_cast<int>(tblreverse), real, blockkind,
      block, fill);
  readPos = nextInDFile(*this, readPos, e.size);
  std::int64_t newSize = tblname ? real : written;
  const std::int64_t padded = fields.padSize(newSize, shift);
  if (padded != newSize) {
    mustFillAt(out, fill, 0, padded - newSize, "ab");
    newSize = padded;
  }
  e.size = newSize;
}

void Job::prepareElements(bool byIndex) {
  const int direction = 1 - static_cast<int>(tblreverse);
  if (!hextable || direction == 0) return;
  std::int64_t readPos = 0;
  for (std::size_t j = 0; j < elements.size(); ++j) {
    const Element& e = elements[j];
    const std::int32_t number = byIndex ? e.index : static_cast<std::int32_t>(j);
    prepareElement(*this, sourceOf(number), perfile ? 0 : readPos, e.size, direction,
                   number, blockkind, block, fill);
    readPos = nextInDFile(*this, readPos, e.size);
  }
}

void Job::joinElements() {
  io::out("joining\n");
  loadElements();
  requireElements(iname);
  if (hname) {
    inputs.refuse(oname, hdrname);
  } else {
    inputs.refuse(oname);
  }
  prepareElements(true);

  // The header is built from the plan, and every value checked against its
  // field, before anything is written. The copies read the scanned sizes
  // (only they are kept: a list of millions of elements is large).
  const std::int64_t firstAt = elements[0].pos;
  std::vector<std::int64_t> scannedSizes;
  scannedSizes.reserve(elements.size());
  for (const Element& e : elements) scannedSizes.push_back(e.size);
  checkExactTarget(exkind, exsize, arith::add(ostart, planElements(*this)));
  const auto n = static_cast<std::int64_t>(elements.size());
  std::vector<std::uint8_t> header;
  buildHeader(header);
  const std::int64_t hsize = htype.headerSize(n);
  printElements();

  if (hname) {
    mustFillAt(hdrname, fill, 0, hbase, "wb");
    mustWriteAt(hdrname, header.data(), 0, hsize, "ab");
    mustWriteAt(oname, nullptr, 0, 0, omode.c_str());
  } else {
    mustFillAt(oname, fill, 0, hbase, omode.c_str());
    mustWriteAt(oname, header.data(), 0, hsize, "ab");
  }

  // The elements back to back; `at` is where the next one lands. The scan
  // planned the first one behind the header (at 0 with an HFILE), and found
  // it at the start of the DFile. The header is written again when an
  // element did not land as planned (a table converted it).
  bool changed = false;
  std::int64_t at = firstAt;
  std::int64_t readPos = 0;
  {
    const PutFiles files(*this);
    for (std::size_t k = 0; k < elements.size(); ++k) {
      Element& e = elements[k];
      const Element planned = e;
      e.pos = at;
      e.size = scannedSizes[k];
      const std::int32_t id = textform == exchange::TextForm::kDFile
                                  ? e.index
                                  : elements[static_cast<std::size_t>(e.index)].index;
      putElement(e, e.index, id, readPos, files);
      if (e.pos != planned.pos || e.size != planned.size) changed = true;
      at = arith::add(e.pos, e.size);
    }
  }

  if (tblname || changed) {
    buildHeader(header);
    printElements();
    if (hname) {
      mustWriteAt(hdrname, header.data(), hbase, hsize, "rb+");
    } else {
      mustWriteAt(oname, header.data(), arith::add(ostart, hbase), hsize, "rb+");
    }
  }
  padToExact(*this, oname, exkind, exsize, fill);
}

}  // namespace dataport
