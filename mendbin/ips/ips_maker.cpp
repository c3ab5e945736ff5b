// Making an IPS patch: OLD and NEW are read into memory (NEW is at most
// 16 MiB, and of OLD only as much as NEW's length is needed), planned into
// records and written out.

#include <cerrno>
#include <vector>

#include "mendbin/ips/ips_patch.h"
#include "mendbin/listing/listing_maker.h"
#include "mendbin/messages.h"

namespace mendbin {
namespace {

void putBigEndian(OutputStream& out, std::uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.put(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::string makeIps(MakeInput& in, OutputStream& out) {
  if (in.newSize > kIpsLimit) {
    return "ERROR: IPS can't address " + in.newName + " : larger than 16 MiB\n";
  }
  if (in.newSize < in.oldSize && in.newSize >= kIpsLimit) {
    // The length to cut to has 3 bytes.
    return "ERROR: IPS can't cut " + in.oldName + " to the length of " + in.newName +
           " : 16 MiB\n";
  }
  std::vector<std::uint8_t> oldBytes, newBytes;
  std::string error = readStart(in.newFile, in.newName, newBytes, in.newSize);
  if (error.empty()) {
    error = readStart(in.oldFile, in.oldName, oldBytes, std::min(in.oldSize, in.newSize));
  }
  if (!error.empty()) return error;

  out.put(kIpsMagic);
  for (const IpsPiece& p : planIps(oldBytes, newBytes)) {
    putBigEndian(out, p.offset, 3);
    if (p.run) {
      putBigEndian(out, 0, 2);
      putBigEndian(out, p.length, 2);
      out.put(newBytes[p.offset]);
    } else {
      putBigEndian(out, p.length, 2);
      out.put(newBytes.data() + p.offset, p.length);
    }
  }
  out.put("EOF");
  if (in.newSize < in.oldSize) putBigEndian(out, static_cast<std::uint32_t>(in.newSize), 3);
  return {};
}

}  // namespace mendbin
