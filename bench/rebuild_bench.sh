#!/usr/bin/env bash
# Speed of the rebuild modes against the floor of copying the data file with
# cat, in one run:
#   - import: the DFile of a 65,536-element data file (4 KiB elements behind
#     a 4440 header, 256 MiB) with every element made 3 bytes longer;
#   - join: the numbered files of the same data file.
# Goal: each at most 3x cat. The results are checked byte for byte. For the
# join, cat of the 65,536 numbered files into one file is shown as well: the
# cost of opening that many files, which any join pays.
#
# Usage: bench/rebuild_bench.sh [path/to/dataport]
# Builds dataport in build/ unless given (BUILD_DIR overrides the folder).
# Work files go to a temporary folder (BENCH_DIR overrides it), about 2 GiB.
set -euo pipefail

. "$(dirname "$0")/setup.sh"
if [[ $# -ge 1 ]]; then
  dataport="$(realpath "$1")"
else
  build_targets build RelWithDebInfo dataport
  dataport="$build/dataport/dataport"
fi
enter_work

elements=65536
esize=4096

python3 "$root/bench/make_data_file.py" "$elements" "$esize" data.bin

# Times one command (its output goes to a log): prints "wall cpu" in seconds,
# cpu being user + system time.
timed() {
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" >>run.log 2>&1
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' time.txt
}

# The inputs: the DFile with each element 3 bytes longer, and numbered files.
"$dataport" 4440 data.bin dfile.txt >split.log
python3 "$root/bench/lengthen_dfile.py" dfile.txt edited.txt
mkdir parts
"$dataport" 4440 data.bin parts/el -f >split_numbered.log

# Each command runs $rounds times, in turn with the others, so that all see
# the same machine; the best wall time of each counts (and its cpu time).
rounds=${ROUNDS:-3}
best() {  # best "wall cpu" of the lines on stdin
  sort -n | head -1
}
cat data.bin >/dev/null  # warm the page cache
: >cat.times; : >import.times; : >join.times; : >catparts.times
for ((r = 0; r < rounds; r++)); do
  timed sh -c 'cat data.bin > cat.out' >>cat.times
  rm -f imported.bin joined.bin
  timed "$dataport" -i data.bin 4440 edited.txt imported.bin >>import.times
  timed "$dataport" -j 4440 parts/el joined.bin -f >>join.times
  timed sh -c 'cat parts/el.* > catparts.out' >>catparts.times
done
read -r floor floorCpu < <(best <cat.times)
read -r import importCpu < <(best <import.times)
read -r join joinCpu < <(best <join.times)
read -r catParts catPartsCpu < <(best <catparts.times)

# The import's expected result: the header with the new positions and sizes,
# then the longer elements.
python3 "$root/bench/check_import.py" "$elements" "$esize" data.bin imported.bin
cmp -s joined.bin data.bin && echo "join result matches the data file" \
  || { echo "join result DIFFERS" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "best of $rounds runs; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s wall %6s s  cpu %6s s\n' cat "$floor" "$floorCpu"
printf '%-7s wall %6s s  cpu %6s s  %sx cat wall (goal <= 3x), %sx cat cpu\n' import \
  "$import" "$importCpu" "$(ratio "$import" "$floor")" "$(ratio "$importCpu" "$floorCpu")"
printf '%-7s wall %6s s  cpu %6s s  %sx cat wall (goal <= 3x), %sx cat cpu\n' join \
  "$join" "$joinCpu" "$(ratio "$join" "$floor")" "$(ratio "$joinCpu" "$floorCpu")"
printf '%-7s wall %6s s  cpu %6s s  (cat of the numbered files: the floor of opening them)\n' \
  "cat *.N" "$catParts" "$catPartsCpu"
printf 'join / cat of the numbered files: %sx wall\n' "$(ratio "$join" "$catParts")"
