// Writing header bytes: a whole new header for join mode, and the old header
// with the replaced records rewritten for import mode.
//
// Both store what readHeader turns back into the list's values: pos - pbase
// and size - shift, in the run's units and byte order. A value that its
// field cannot hold is refused, never cut to the field's low bytes: the
// writers check every record (checkRecord) and the count (checkCount), and
// a mode that plans its output calls the same checks before it writes.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <stdexcept>

#include "dataport/failure.h"
#include "dataport/header/arith.h"
#include "dataport/io/console.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/io/le_field.h"
#include "dataport/job.h"

namespace dataport {
namespace {

void zeroed(std::vector<std::uint8_t>& buf, std::int64_t size, const char* failure) {
  try {
    buf.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    throw Failure(failure);
  } catch (const std::length_error&) {
    throw Failure(failure);
  }
}

long long ll(std::int64_t v) { return static_cast<long long>(v); }

[[noreturn]] void refuse(const char* fmt, long long a, long long b, long long c = 0) {
  char text[200];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  throw Failure(text);
}

}  // namespace

void Job::checkCount(std::int64_t records) const {
  const int width = htype.csize;
  const std::int64_t count = htype.countOf(records);
  if (width > 0 && !io::FieldFormat::fits(static_cast<std::uint64_t>(count), width)) {
    refuse("Error: the element count %lld does not fit the %lld-byte count field\n", ll(count),
           width);
  }
}

void Job::checkPosition(std::int64_t number, std::int64_t pos) const {
  const int width = htype.psize;
  if (width <= 0) return;
  const auto stored = fields.storedPosition(pos, pbase);
  if (!stored || !io::FieldFormat::fits(*stored, width)) {
    refuse("Error: element %lld: its position %lld does not fit the %lld-byte position field\n",
           ll(number), ll(pos), width);
  }
}

void Job::checkSize(std::int64_t number, std::int64_t size) const {
  const int width = htype.ssize;
  if (width <= 0) return;
  const auto stored = fields.storedSize(size, shift);
  if (!stored) {
    refuse("Error: element %lld: its size %lld minus the -sa shift is negative\n", ll(number),
           ll(size));
  }
  if (!io::FieldFormat::fits(*stored, width)) {
    refuse("Error: element %lld: its size %lld does not fit the %lld-byte size field\n",
           ll(number), ll(size), width);
  }
}

void Job::checkRecord(std::int64_t number, const Element& e) const {
  checkPosition(number, e.pos);
  // With end positions the size field holds pos + size as a position.
  if (!htype.endPositions) {
    checkSize(number, e.size);
    return;
  }
  const std::int64_t end = arith::add(e.pos, e.size);
  const auto stored = e.size >= 0 ? fields.storedPosition(end, pbase) : std::nullopt;
  if (!stored || !io::FieldFormat::fits(*stored, htype.ssize)) {
    refuse("Error: element %lld: its end %lld does not fit the %lld-byte size field\n",
           ll(number), ll(end), htype.ssize);
  }
}

void Job::encodeRecord(std::uint8_t* record, std::int64_t number, const Element& e) const {
  checkRecord(number, e);
  const HeaderType& h = htype;
  if (h.psize > 0) fields.encode(record + h.posAt(), *fields.storedPosition(e.pos, pbase), h.psize);
  if (h.ssize == 0) return;
  const std::uint64_t stored = h.endPositions
                                   ? *fields.storedPosition(arith::add(e.pos, e.size), pbase)
                                   : *fields.storedSize(e.size, shift);
  fields.encode(record + h.sizeAt(), stored, h.ssize);
}

std::vector<std::uint8_t>& Job::buildHeader(std::vector<std::uint8_t>& buf) {
  const HeaderType& h = htype;
  const auto n = static_cast<std::int64_t>(elements.size());
  checkCount(n);
  zeroed(buf, htype.headerSize(n), "Cant alloc buf for creating header\n");

  std::uint8_t* cursor = buf.data();
  if (h.csize > 0) {
    fields.encode(cursor, static_cast<std::uint64_t>(h.countOf(n)), h.csize);
    cursor += h.csize;
  }
  cursor += h.cskip;
  std::int32_t group = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    encodeRecord(cursor, k, elements[static_cast<std::size_t>(k)]);
    cursor += h.esize;
    if (h.gcount > 0 && ++group == h.gcount) {
      cursor += h.gskip;
      group = 0;
    }
  }
  return buf;
}

// Every byte the layout does not interpret stays as it was read, and so
// does every record no update names. The buffer ends with the last record's
// last field: the old header is patched in place, and skip bytes behind
// that field, which a table at the end of its file does not hold, are
// neither read nor written.
std::vector<std::uint8_t>& Job::patchImportHeader(std::vector<std::uint8_t>& buf,
                                                  std::span<const RecordUpdate> updates) {
  const std::int64_t records = headerRecords();
  const std::int64_t size = htype.headerExtent(records);
  zeroed(buf, size, "Cant alloc buf for importing header\n");

  const std::string source = hname ? *hname : ifile.value_or(iname);
  if (io::readAt(disk, source, buf.data(), hbase, size) != size) {
    const std::string problem = io::readProblem(disk, source);
    htype.printHtype();
    io::out("file:%s bufsize: %lld elements %lld hbase %lld\n", source.c_str(),
            static_cast<long long>(size), static_cast<long long>(records),
            static_cast<long long>(hbase));
    throw Failure(problem + "Error reading import header\n");
  }
  if (updates.empty()) return buf;
  io::out("pbase:%d\n", arith::dec32(pbase));
  patchRecords(buf, updates, records);
  return buf;
}

void Job::patchRecords(std::vector<std::uint8_t>& buf, std::span<const RecordUpdate> updates,
                       std::int64_t records) {
  const HeaderType& h = htype;
  for (const RecordUpdate& u : updates) {
    // Inside the buffer by construction: every record number is below records.
    if (u.record < 0 || u.record >= records) continue;
    std::uint8_t* record = buf.data() + htype.headerSize(u.record);
    // A record that keeps its size and moves keeps its end's distance too:
    // with end positions its size field changes with its position.
    if (u.withSize || h.endPositions) {
      encodeRecord(record, u.number, Element{u.pos, u.size, u.record});
    } else if (h.psize > 0) {
      // The record keeps its size; only its position field is rewritten.
      checkPosition(u.number, u.pos);
      fields.encode(record + h.posAt(), *fields.storedPosition(u.pos, pbase), h.psize);
    }
    if (u.paired) {
      io::out("epos:%X;uhead.pos:%X;uhead.size:%X\n", static_cast<unsigned>(u.record),
              arith::hex32(arith::sub(u.pos, pbase)), arith::hex32(arith::sub(u.size, shift)));
    }
  }
}

// The output header file is the whole HFILE with the new header bytes; it
// may not be the HFILE itself, which its emptying would lose.
void Job::writeHeaderFile(std::span<const std::uint8_t> header) {
  InputFiles hfile;
  hfile.add(*hname);
  hfile.refuse(hdrname);
  const std::int64_t hfileBytes = std::max<std::int64_t>(io::fileSize(disk, *hname), 0);
  mustCopyRange(*hname, hdrname, 0, 0, hfileBytes, "wb");
  mustWriteAt(hdrname, header.data(), hbase, std::ssize(header), "rb+");
}

}  // namespace dataport
