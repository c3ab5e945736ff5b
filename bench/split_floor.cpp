// The floor of a split into a DFile: the least work that split of a data
// file with a 4440 header must do. It reads the header, checks that every
// element lies inside the file (before anything is written), and writes each
// element in the order of the positions, followed by the separator, into
// the output: the bytes go out straight from a mapping of the data file,
// gathered into one write per IOV_MAX runs.
// Its output is split's, byte for byte.
//
//   split_floor DATA OUT

#include "bench/floor_io.h"

using namespace floor_io;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: split_floor DATA OUT\n");
    return 2;
  }
  const File data = openRead(argv[1]);
  std::vector<std::uint8_t> header;
  const std::vector<Record> records = readHeader(data, header);
  for (const Record& r : records) {
    if (r.size > data.size - r.pos) fail("an element runs past the end of the data file");
  }

  const int out = openWrite(argv[2]);
  {
    Gather gather(out);
    Window window(data, &gather);
    for (const Record& r : records) {
      send(window, gather, r.pos, r.size);
      gather.add(kSeparator, kSepLen);
    }
    gather.flush();  // while the window's bytes are still there
  }
  if (::close(out) != 0) fail(argv[2]);
  return 0;
}
