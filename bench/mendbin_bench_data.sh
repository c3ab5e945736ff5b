#!/usr/bin/env bash
# Makes the input of the mendbin benchmarks in the current folder: orig.bin,
# SIZE random bytes; target.bin, the same with ENTRIES bytes changed at
# random offsets (one in each of ENTRIES randomly chosen 16-byte rows);
# listing.diff, the fc /B listing of the changes (CR LF lines, a first
# comment line); xxd.txt, the same changes in the "offset: byte" form that
# `xxd -r` applies. target.bin is built from a plain hex dump, independently
# of both tools.
#
# Usage: mendbin_bench_data.sh SIZE ENTRIES SEED      (needs xxd, awk)
set -euo pipefail
size=$1
entries=$2
seed=$3
rows=$((size / 16))
if [ "$entries" -gt "$rows" ]; then
  echo "mendbin_bench_data: at most $rows entries (one per 16-byte row)" >&2
  exit 2
fi

head -c "$size" /dev/urandom >orig.bin
# Pick exactly $entries of the 16-byte rows (selection sampling), one byte in
# each, and a new value that differs from the old one. Writes the changed
# dump, the fc /B listing and xxd's patch lines, all in offset order.
xxd -p -c16 orig.bin | awk -v need="$entries" -v rows="$rows" -v seed="$seed" '
  BEGIN {
    srand(seed); hex = "0123456789abcdef"
    printf "Comparing files ORIG.BIN and TARGET.BIN\r\n" > "listing.diff"
  }
  {
    if (need > 0 && rand() * (rows - NR + 1) < need) {
      need--
      j = int(rand() * 16)
      old = (index(hex, substr($0, 2 * j + 1, 1)) - 1) * 16 + index(hex, substr($0, 2 * j + 2, 1)) - 1
      new = (old + 1 + int(rand() * 255)) % 256
      $0 = substr($0, 1, 2 * j) sprintf("%02x", new) substr($0, 2 * j + 3)
      off = (NR - 1) * 16 + j
      printf "%08X: %02X %02X\r\n", off, old, new > "listing.diff"
      printf "%08x: %02x\n", off, new > "xxd.txt"
    }
    print > "target.hex"
  }'
xxd -r -p target.hex target.bin
rm -f target.hex
[ "$(wc -c <target.bin)" -eq "$size" ] || { echo "mendbin_bench_data: target not built" >&2; exit 1; }
