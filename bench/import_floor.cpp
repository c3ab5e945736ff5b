// The floor of an import from a DFile: the least work that an import of a
// DFile into a data file with a 4440 header must do. It reads the header,
// scans the whole DFile for its separators first (each element's length;
// every refusal comes before the first byte: elements and records must
// pair, the records must lie in the file one after another), keeping no more
// than the header's own bytes and a record per element, and then writes the
// header with the new positions and sizes, the bytes between the header and
// the first element, and each element's new bytes followed by the bytes
// that followed the old one, straight from mappings of the two files,
// window by window. Its output is the import's,
// byte for byte.
//
//   import_floor DATA DFILE OUT

#include "bench/floor_io.h"

using namespace floor_io;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: import_floor DATA DFILE OUT\n");
    return 2;
  }
  const File data = openRead(argv[1]);
  const File dfile = openRead(argv[2]);
  std::vector<std::uint8_t> header;
  std::vector<Record> records = readHeader(data, header);
  const std::int64_t hsize = std::ssize(header);
  const std::size_t n = records.size();
  // What follows each old element up to the next one (the last: the end of
  // the file); a record inside its predecessor cannot be put back.
  std::vector<std::uint32_t> gaps(n);
  for (std::size_t j = 0; j < n; ++j) {
    const std::int64_t end = std::int64_t{records[j].pos} + records[j].size;
    const std::int64_t next = j + 1 < n ? records[j + 1].pos : data.size;
    if (end > next || (j == 0 && records[0].pos < hsize)) fail("records share bytes");
    gaps[j] = static_cast<std::uint32_t>(next - end);
  }

  // The scan: every element's new size, each record's new values.
  std::size_t found = 0;
  std::int64_t at = n > 0 ? records[0].pos : hsize;
  {
    Window window(dfile, nullptr);
    std::int64_t search = 0;
    std::int64_t start = 0;
    while (search < dfile.size) {
      std::int64_t len = dfile.size - search;
      const std::uint8_t* p = window.at(search, len, kSepLen);
      const std::uint8_t* hit = findSeparator(p, len);
      if (hit == nullptr) {
        if (search + len >= dfile.size) break;
        search = std::max(search + 1, search + len - (kSepLen - 1));
        continue;
      }
      const std::int64_t sepAt = search + (hit - p);
      if (found == n) fail("more edited elements than records");
      const std::int64_t size = sepAt - start;
      if (at + size > 0xFFFFFFFFLL) fail("a position past 32 bits");
      std::uint8_t* slot = header.data() + 4 + 8 * std::int64_t{records[found].index};
      putLe32(slot, static_cast<std::uint32_t>(at));
      putLe32(slot + 4, static_cast<std::uint32_t>(size));
      at += size + gaps[found];
      records[found].size = static_cast<std::uint32_t>(size);  // now the new size
      ++found;
      start = search = sepAt + kSepLen;
    }
  }
  if (found != n) fail("fewer edited elements than records");

  const int out = openWrite(argv[3]);
  {
    Gather gather(out);
    gather.add(header.data(), hsize);
    Window texts(dfile, &gather);
    Window kept(data, &gather);
    if (n > 0) send(kept, gather, hsize, records[0].pos - hsize);
    std::int64_t textAt = 0;
    for (std::size_t j = 0; j < n; ++j) {
      send(texts, gather, textAt, records[j].size);
      textAt += std::int64_t{records[j].size} + kSepLen;
      const std::int64_t oldEnd = (j + 1 < n ? std::int64_t{records[j + 1].pos} : data.size);
      send(kept, gather, oldEnd - gaps[j], gaps[j]);
    }
    gather.flush();  // while the windows' bytes are still there
  }
  if (::close(out) != 0) fail(argv[3]);
  return 0;
}
