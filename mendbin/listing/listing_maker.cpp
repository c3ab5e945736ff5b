/*
 * Writes the fc /B style listing for two open files. makeListing reads both files side by side in
 * 1 MiB blocks and hands each pair of blocks to listDifferences, which skips equal 8-byte words
 * and calls putLine for each differing byte. putLine builds each fixed-width line from a
 * compile-time table of hex pairs, writing straight into space that OutputStream's room() reserves
 * and advance() commits. readFull gathers a whole block across short reads, and readStart uses it
 * to load exactly the first n bytes of a file.
 */
#include "mendbin/listing/listing_maker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "mendbin/messages.h"

namespace mendbin {
namespace {

// Each file gets its own buffer of this size, so a run holds 2 MiB of file data.
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kLineSize = 17;  // "%08X: %02X %02X\r\n"

// Two uppercase hex characters for each byte value; for example, 0x2E gives '2' and '2'...
struct HexPairs {
  char pair[256][2];
  constexpr HexPairs() : pair() {
    const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      pair[i][0] = digits[i >> 4];
      pair[i][1] = digits[i & 15];
    }
  }
};
constexpr HexPairs kHex;

inline void putPair(std::uint8_t* at, std::uint8_t byte) { std::memcpy(at, kHex.pair[byte], 2); }

// Writes exactly kLineSize bytes, so room() must give at least that many. The offset goes out as
// four byte pairs, high byte first: offset 0x0C with bytes 0x21 and 0x2E gives "0000000C: 21
// 2E\r\n".
inline void putLine(OutputStream& out, std::uint32_t offset, std::uint8_t a, std::uint8_t b) {
  std::uint8_t* p = out.room(kLineSize);
  putPair(p, static_cast<std::uint8_t>(offset >> 24));
  putPair(p + 2, static_cast<std::uint8_t>(offset >> 16));
  putPair(p + 4, static_cast<std::uint8_t>(offset >> 8));
  putPair(p + 6, static_cast<std::uint8_t>(offset));
  p[8] = ':';
  p[9] = ' ';
  putPair(p + 10, a);
  p[12] = ' ';
  putPair(p + 13, b);
  p[15] = '\r';
  p[16] = '\n';
  out.advance(kLineSize);
}

// Puts a line for each differing byte of a[0, n) and b[0, n), the first at
// offset `base`. Equal stretches are passed over eight bytes at a time.
void listDifferences(OutputStream& out, std::uint32_t base, const std::uint8_t* a,
                     const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // memcpy reads the words without assuming alignment; a word that differs stops the skip so
    // that the loop below can find its bytes.
    while (i + 8 <= n) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) break;
      i += 8;
    }
    // Scans at most one differing word byte by byte before skipping resumes; this also covers a
    // tail shorter than eight bytes.
    const std::size_t stop = std::min(n, i + 8);
    for (; i < stop; ++i) {
      if (a[i] != b[i]) putLine(out, base + static_cast<std::uint32_t>(i), a[i], b[i]);
    }
  }
}

}  // namespace

// Loops because one read may return fewer bytes than asked. EINTR is retried, and a count of 0
// (end of file) returns the shorter total.
IoResult readFull(SystemFile& file, std::uint8_t* dst, std::int64_t n) {
  std::int64_t got = 0;
  while (got < n) {
    IoResult r = file.read(dst + got, n - got);
    if (r.count < 0 && r.error == EINTR) continue;
    if (r.count < 0) return r;
    if (r.count == 0) break;
    got += r.count;
  }
  return {got, 0};
}

std::string readStart(SystemFile& file, const std::string& name, std::vector<std::uint8_t>& bytes,
                      std::int64_t n) {
  bytes.resize(static_cast<std::size_t>(n));
  IoResult r = readFull(file, bytes.data(), n);
  if (r.count < 0) return fileError("can't read from file", name, r.error);
  if (r.count < n) return fileError("can't read from file", name, EIO);  // shrank meanwhile
  return {};
}

std::string makeListing(MakeInput& in, OutputStream& out) {
  // Checked before the header line is put, so a refused pair of files writes nothing.
  if (in.oldSize >= kListingLimit || in.newSize >= kListingLimit) {
    const std::string& name = in.oldSize >= kListingLimit ? in.oldName : in.newName;
    return "ERROR: files of 4 GiB or more can't be listed : " + name + "\n";
  }
  out.put("Comparing files " + in.oldName + " and " + in.newName + "\r\n");
  std::vector<std::uint8_t> a(kBlock), b(kBlock);
  std::int64_t pos = 0;
  bool differs = false;
  for (;;) {
    IoResult ra = readFull(in.oldFile, a.data(), kBlock);
    if (ra.count < 0) return fileError("can't read from file", in.oldName, ra.error);
    IoResult rb = readFull(in.newFile, b.data(), kBlock);
    if (rb.count < 0) return fileError("can't read from file", in.newName, rb.error);
    const std::int64_t common = std::min(ra.count, rb.count);
    // Sizes measured earlier may have grown, so the running total is checked on each block.
    if (pos + std::max(ra.count, rb.count) > kListingLimit) {
      // The file grew past the limit while it was read.
      const std::string& name = pos + ra.count > kListingLimit ? in.oldName : in.newName;
      return "ERROR: files of 4 GiB or more can't be listed : " + name + "\n";
    }
    // Only decides whether the closing "no differences" line is printed.
    if (!differs && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(common)) != 0) {
      differs = true;
    }
    // The check above keeps pos + i below 2^32, so the 32-bit offsets cannot wrap.
    listDifferences(out, static_cast<std::uint32_t>(pos), a.data(), b.data(),
                    static_cast<std::size_t>(common));
    if (ra.count != rb.count) {
      // One file ends here; fc names the longer one.
      const bool oldLonger = ra.count > rb.count;
      out.put("FC: " + (oldLonger ? in.oldName : in.newName) + " longer than " +
              (oldLonger ? in.newName : in.oldName) + "\r\n");
      differs = true;
      break;
    }
    // Equal counts shorter than a block mean both files ended; files of 1.5 MiB take two passes,
    // the second of 0.5 MiB.
    if (ra.count < static_cast<std::int64_t>(kBlock)) break;
    pos += ra.count;
    // A failed output stops the reading, but this function still returns an empty string.
    if (out.error() != 0) break;
  }
  if (!differs) out.put("FC: no differences encountered\r\n");
  out.put("\r\n");
  return {};
}

}  // namespace mendbin
