// Reading the header records into an element list.
//
// A header whose record count is known (a count field, or "-hc") is fetched
// with one read and decoded in memory. Without a count the records are read
// one field at a time through a buffered reader that behaves like a C input
// stream: its end indicator is set only by a read that came up short, and a
// skip past the end of the file is no error by itself. The reading then stops
// at the first of: the data (the lowest position seen, when the header lies in
// the data file), the end of the file, or "-hmax".

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dataport/failure.h"
#include "dataport/header/arith.h"
#include "dataport/io/console.h"
#include "dataport/io/failure_text.h"
#include "dataport/io/file_helpers.h"
#include "dataport/io/file_status.h"
#include "dataport/io/le_field.h"
#include "dataport/job.h"

namespace dataport {
namespace {

// Input stream over one file with the indicators of a C stream, reading the
// file in chunks so that fields of a few bytes cost no call each.
class FieldReader {
 public:
  FieldReader(io::Disk& disk, const std::string& name) : stream_(disk, name, "rb") {}

  bool isOpen() const { return stream_.isOpen(); }
  bool good() const { return !eof_ && !error_; }
  bool eof() const { return eof_; }
  std::int64_t tell() const { return pos_; }

  /// Moves to off from the start; like fseek it clears the end indicator.
  /// Past the end of the file is allowed. False (and nothing changes) for off < 0.
  bool seek(std::int64_t off) {
    if (off < 0) return false;
    pos_ = off;
    eof_ = false;
    return true;
  }

  /// Reads up to n bytes (n <= 8); a short read sets the end indicator, a
  /// failing one the error indicator.
  std::int64_t read(std::uint8_t* dst, std::int64_t n) {
    std::int64_t got = 0;
    while (got < n) {
      if (pos_ < bufOff_ || pos_ >= bufOff_ + bufLen_) {
        if (!fill()) break;
      }
      const std::int64_t take = std::min(n - got, bufOff_ + bufLen_ - pos_);
      std::copy_n(buf_.begin() + (pos_ - bufOff_), take, dst + got);
      got += take;
      pos_ += take;
    }
    if (got < n && !error_) eof_ = true;
    return got;
  }

 private:
  static constexpr std::int64_t kChunk = 65536;

  bool fill() {
    buf_.resize(kChunk);
    bufOff_ = pos_;
    bufLen_ = 0;
    if (!stream_.seek(pos_)) {
      error_ = true;
      return false;
    }
    const std::int64_t got = stream_.read(buf_.data(), kChunk);
    if (stream_.error() || got < 0) {
      error_ = true;
      return false;
    }
    bufLen_ = got;
    return got > 0;
  }

  io::Stream stream_;
  std::vector<std::uint8_t> buf_;
  std::int64_t bufOff_ = 0;
  std::int64_t bufLen_ = 0;
  std::int64_t pos_ = 0;
  bool eof_ = false;
  bool error_ = false;
};

}  // namespace

// A count that the file cannot hold is a wrong layout or a wrong file far
// more often than a short file: the line says what was asked of which file.
// A count that "-hc" gives is not read: its field may lie in front of the
// file (a negative hbase) as long as the records do not.
void Job::requireHeaderBytes(const std::string& name, std::int64_t records) {
  const std::int64_t fileBytes = io::fileSize(disk, name);
  const std::int64_t needed = arith::add(hbase, htype.headerExtent(records));
  const bool placed = arith::add(hbase, std::int64_t{htype.csize} + htype.cskip) >= 0;
  if (fileBytes >= 0 && placed && needed <= fileBytes) return;
  std::string text = io::readProblem(disk, name) + "error reading elements(block)\n";
  if (fileBytes >= 0 && placed) {
    char line[512];
    std::snprintf(line, sizeof line,
                  ": a header of %lld records of %d bytes at offset %lld needs %lld bytes; the "
                  "file has %lld. Check -hb, -hc and the htype word.\n",
                  static_cast<long long>(records), static_cast<int>(htype.esize),
                  static_cast<long long>(hbase), static_cast<long long>(needed),
                  static_cast<long long>(fileBytes));
    text += name + line;
  }
  throw Failure(text);
}

void Job::decodeRecord(const std::uint8_t* record, const std::string& name, Element& e) const {
  const HeaderType& h = htype;
  if (h.psize > 0) e.pos = arith::add(fields.decodePosition(record + h.posAt(), h.psize), pbase);
  if (h.ssize == 0) return;
  if (!h.endPositions) {
    e.size = arith::add(fields.decodeSize(record + h.sizeAt(), h.ssize), shift);
    return;
  }
  const std::int64_t end = arith::add(fields.decodePosition(record + h.sizeAt(), h.ssize), pbase);
  if (end < e.pos) {
    throw Failure("error reading elements(block)\n" + name + ": record " +
                  std::to_string(e.index) + " ends at " + std::to_string(end) +
                  ", before its position " + std::to_string(e.pos) + "\n");
  }
  e.size = end - e.pos;
}

void Job::readHeader(bool importing) {
  // Records that hold neither a position nor a size describe nothing, and one
  // by one they would be read forever: no read ever meets the end of the file.
  if (htype.psize == 0 && htype.ssize == 0) throw Failure("error reading htype\n");

  // An HFILE of its own is an input like the data file: missing, it is named.
  if (hname && io::fileStatus(*hname).kind == io::FileKind::Missing) {
    throw Failure(*hname + ":input file not found\n");
  }
  const std::string dataFile = importing ? ifile.value_or(iname) : iname;
  if (!locateHeader(dataFile)) {
    // The count field says: no records.
    io::out("elements 0\n");
    if (importing) {
      headerList.clear();
    } else {
      elements.clear();
    }
    return;
  }
  const std::string name = hname ? *hname : dataFile;
  dataBytes = io::fileSize(disk, dataFile);
  if (importing) {
    const std::int64_t size = io::fileSize(disk, ifile.value_or(iname));
    if (size != -1 && pmax == kNoUpperBound) pmax = size;
  }
  io::out("reading HFILE: %s, hbase %X, pbase %X\n", name.c_str(), arith::hex32(hbase),
          arith::hex32(pbase));
  io::out("pbase :%llx   esize:%d  hmax %lld head.csize%d\n", static_cast<unsigned long long>(pbase),
          htype.esize, static_cast<long long>(hmax), htype.csize);

  const HeaderType& h = htype;
  ElementList local;
  ElementList leftOut;  // with "-rd": records at a position already read
  std::unordered_set<std::int64_t> listed;  // with "-rd": the positions read
  auto keep = [&](const Element& e) {
    if (!nodups || listed.insert(e.pos).second) {
      local.push_back(e);
    } else if (importing) {
      leftOut.push_back(e);
    }
  };
  std::int64_t hpos = hbase;
  std::int32_t count = 0;
  Element e;

  if (h.csize > 0 || hcount > 0) {
    // One block holding every record.
    // The count is unsigned: a count field, like "-hc", holds up to 2^32 - 1.
    std::uint64_t counted = hcount;
    // Which file holds the count, or the option that gives it.
    std::string countSource = hcpfield ? dataFile : "-hc";
    if (hcount == 0) {
      std::uint8_t field[4] = {};
      if (io::readAt(disk, name, field, hpos, h.csize) != h.csize) {
        throw Failure(io::readProblem(disk, name) + "error reading elements(block)\n");
      }
      counted = fields.decode(field, h.csize) & 0xFFFFFFFFu;
      countSource = name;
    }
    const std::optional<std::int64_t> whole = h.recordsOf(counted);
    if (!whole) {
      throw Failure("error reading elements(block)\n" + countSource + ": the count says " +
                    std::to_string(counted) + " bytes of records, which is not a whole number of " +
                    std::to_string(h.esize) + "-byte records\n");
    }
    const std::int64_t records = *whole;
    count = static_cast<std::int32_t>(static_cast<std::uint32_t>(records));
    io::out("elements %d\n", static_cast<int>(count));
    hpos += h.csize + h.cskip;
    const std::int64_t block = htype.headerSize(records) - h.csize - h.cskip;
    io::out("bufsize %lld\n", static_cast<long long>(block));

    // The count comes from the file: nothing is allocated for records that
    // the file does not hold. The file needs to hold the records only up to
    // the last one's last field: the skip bytes behind it may lie beyond the
    // end of a table that ends its file. The buffer keeps the whole block,
    // zeroed, so the decoding below steps over every skip inside it.
    requireHeaderBytes(name, records);
    if (records > INT32_MAX) throw Failure("error alloc elements buf\n");
    const std::int64_t needed = std::max<std::int64_t>(
        htype.headerExtent(records) - h.csize - h.cskip, 0);
    std::vector<std::uint8_t> buf;
    if (block > 0) {
      try {
        buf.resize(static_cast<std::size_t>(block));
      } catch (const std::bad_alloc&) {
        throw Failure("error alloc elements buf\n");
      }
      if (io::readAt(disk, name, buf.data(), hpos, needed) != needed) {
        throw Failure(io::readProblem(disk, name) + "error reading elements(block)\n");
      }
    }

    const std::uint8_t* cursor = buf.data();
    std::int32_t group = 0;
    local.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
      e.index = k;
      decodeRecord(cursor, name, e);
      cursor += h.esize;
      io::out("Element %d\tEPos %X\tEPos+pbase %X\tESize %X\tHpos %d\t\n", static_cast<int>(k),
              arith::hex32(arith::sub(e.pos, pbase)), arith::hex32(e.pos), arith::hex32(e.size),
              arith::dec32(hpos));
      keep(e);
      if (h.gcount > 0 && ++group == h.gcount) {
        cursor += h.gskip;
        group = 0;
      }
    }
  } else {
    // One record at a time, until the data, the end of the file or hmax.
    FieldReader in(disk, name);
    if (!in.isOpen()) throw Failure(io::readProblem(disk, name) + "error opening header file\n");
    std::int64_t lowest = pmax;
    hpos += h.cskip;
    if (!in.seek(hpos) || !in.good()) throw Failure("error cant seek to hpos at hfile file\n");
    io::out("hpos set to:%lld\n", static_cast<long long>(in.tell()));
    io::out("pmax:%lld\n", static_cast<long long>(pmax));

    // Each record's fields are read in the order they stand (its lead
    // skipped) into a record of their own, decoded as the block's are.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(h.esize), 0);
    struct Part {
      std::int32_t at, width, skip;
      bool position;
    };
    const Part posPart{h.posAt(), h.psize, h.pskip, true};
    const Part sizePart{h.sizeAt(), h.ssize, h.sskip, false};
    const Part parts[2] = {h.sizeFirst ? sizePart : posPart, h.sizeFirst ? posPart : sizePart};
    std::int32_t group = 0;
    for (std::int32_t i = 0;; ++i) {
      if (!hname && hpos >= lowest) break;
      if (in.eof()) break;
      if (hmax != 0 && hpos + h.esize > hmax) break;

      io::out("Element %d\t", static_cast<int>(i));
      if (h.lead > 0) in.seek(in.tell() + h.lead);
      bool cut = false;
      for (const Part& part : parts) {
        if (part.width > 0) {
          std::uint8_t* field = record.data() + part.at;
          std::fill_n(field, part.width, 0);
          in.read(field, part.width);
          if (in.eof()) {
            cut = true;
            break;
          }
          if (part.position) {
            io::out("EPos %X\t", arith::hex32(fields.decodePosition(field, part.width)));
          }
        }
        if (part.skip > 0) in.seek(in.tell() + part.skip);
        if (!in.good()) throw Failure(io::readProblem(disk, name) + "error reading header file\n");
      }
      if (cut) break;
      e.index = i;
      decodeRecord(record.data(), name, e);
      io::out("Min %d\tEPos %X\tEPos+pbaase %X\tESize %X\tHpos %d\t\n", arith::dec32(lowest),
              arith::hex32(arith::sub(e.pos, pbase)), arith::hex32(e.pos), arith::hex32(e.size),
              arith::dec32(hpos));
      keep(e);
      if (h.psize > 0 && e.pos > 0 && e.pos >= pmin && e.pos < lowest) lowest = e.pos;
      hpos += h.esize;
      // hpos counts the group's skip bytes too: the stop tests compare it
      // with where the data and hmax begin.
      if (h.gcount > 0 && ++group == h.gcount) {
        in.seek(in.tell() + h.gskip);
        if (!in.good()) throw Failure("error seeking header file(gskip)\n");
        hpos += h.gskip;
        group = 0;
      }
    }
  }

  // Sizes only: the elements stand back to back, behind the header when it
  // lies in the same file.
  if (h.psize == 0 && h.ssize > 0) {
    positionsFromSizes(local);
    if (!hname) {
      shiftPositions(local, arith::add(htype.headerSize(static_cast<std::int64_t>(local.size())), hbase));
    }
  }
  // Headers mostly list their elements in order already: a check costs
  // less than a sort. (pos, index) never repeats, so either way gives one order.
  const auto sortByPosition = [&] {
    if (!std::is_sorted(local.begin(), local.end())) std::sort(local.begin(), local.end());
  };
  sortByPosition();
  if (h.ssize == 0) fillSizes(local);
  // An import brings the records that "-rd" left out back: each shares the
  // element of the record read first at its position (and, with positions
  // only, its size).
  if (importing && !leftOut.empty() && h.psize > 0) {
    for (Element& r : leftOut) {
      const auto at = std::lower_bound(local.begin(), local.end(), Element{r.pos, 0, INT32_MIN});
      if (h.ssize == 0 && at != local.end() && at->pos == r.pos) r.size = at->size;
    }
    local.insert(local.end(), leftOut.begin(), leftOut.end());
    sortByPosition();
  }
  if (importing) {
    headerList = PackedElements(local);
  } else {
    elements = std::move(local);
  }
  // A count field in front of the file ("-hc" gave the count, so it was not
  // read): the header an import patches and writes starts at its records.
  if (importing && hbase < 0) {
    hbase += htype.csize + htype.cskip;
    htype.csize = 0;
    htype.cskip = 0;
  }
}

}  // namespace dataport
