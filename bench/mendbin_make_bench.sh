#!/usr/bin/env bash
# Benchmark of "mendbin -m": two files of SIZE_MIB MiB (default 256) that
# differ in 1 % of their bytes, at random offsets, compared by mendbin into
# an fc /B listing and by `cmp -l` (the closest tool on a Linux machine: one
# line per differing byte), both writing to a file in the same folder.
# Prints both times and the ratio mendbin / cmp (goal <= 0.5), then checks
# that the listing has one entry per line of cmp's and that applying it to a
# copy of the first file gives the second.
#
# Run from anywhere: bench/mendbin_make_bench.sh. Builds mendbin in build/
# (BUILD_DIR overrides the folder); work files go to a temporary folder
# (BENCH_DIR overrides it and keeps them). Needs cmp, python3, awk.
set -euo pipefail
. "$(dirname "$0")/setup.sh"

size_mib=${SIZE_MIB:-256}
seed=${SEED:-20131213}
start_mendbin cmp python3 awk

echo "preparing: two files of $size_mib MiB differing in 1 % of their bytes"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >old.bin
python3 - "$seed" <<'PY'
import random, sys
random.seed(int(sys.argv[1]))
data = bytearray(open('old.bin', 'rb').read())
n = len(data)
for pos in random.sample(range(n), n // 100):
    data[pos] ^= random.randrange(1, 256)
open('new.bin', 'wb').write(data)
PY

seconds() {  # runs "$@" with standard output to the file $out, prints the wall time
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >"$out" || true  # cmp ends with 1 when the files differ
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

cat old.bin new.bin >/dev/null  # both in the page cache for either tool
out=cmp.txt t_cmp=$(seconds cmp -l old.bin new.bin)
out=listing.txt t_mendbin=$(seconds "$mendbin" -m old.bin new.bin)

status=0
entries=$(grep -c '^[0-9A-F]*: ' listing.txt || true)
differing=$(wc -l <cmp.txt)
echo "cmp -l: $differing lines; mendbin -m: $entries entries, $(wc -c <listing.txt) bytes"
[ "$entries" -eq "$differing" ] || { echo "entry count differs from cmp's" >&2; status=1; }
cp old.bin patched.bin
rm -f cmp.txt
if "$mendbin" listing.txt patched.bin && cmp -s patched.bin new.bin; then
  echo "listing applied to the old file gives the new one"
else
  echo "listing applied to the old file DIFFERS from the new one" >&2
  status=1
fi

awk -v c="$t_cmp" -v m="$t_mendbin" 'BEGIN {
  printf "cmp -l          %8.3f s\n", c
  printf "mendbin -m      %8.3f s   ratio %.3f (goal <= 0.5)\n", m, m / c
}'
exit $status
