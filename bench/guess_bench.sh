#!/usr/bin/env bash
# Times -guess on files of 1 GiB against cat of the same file to /dev/null
# (best of 3 each, in one run), and shows the most memory -guess held:
#   pak: a Quake-style archive of 16,384 files of 64 KiB, its directory of
#        64-byte records at the end (the table is found);
#   random: 1 GiB of random bytes (no table).
#
# Usage: bench/guess_bench.sh [path/to/dataport]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ge 1 ]]; then
  DATAPORT=$(realpath "$1")
else
  cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$ROOT/build" --target dataport -j2 >/dev/null
  DATAPORT="$ROOT/build/dataport/dataport"
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/guess_bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

python3 - <<'PY'
import os, struct
count, size = 16384, 65536
with open("pak.bin", "wb") as f:
    f.write(b"PACK" + struct.pack("<II", 12 + count * size, 64 * count))
    for i in range(count):
        f.write(os.urandom(size))
    for i in range(count):
        f.write(("data/file%05d.dat" % i).encode().ljust(56, b"\0") + struct.pack("<II", 12 + i * size, size))
with open("random.bin", "wb") as f:
    for i in range(1024):
        f.write(os.urandom(1 << 20))
PY

# Best of 3 wall-clock seconds of a command, its output thrown away.
best() {
  python3 -c '
import subprocess, sys, time
b = None
for _ in range(3):
    s = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = time.perf_counter() - s
    b = d if b is None else min(b, d)
print("%.3f" % b)' "$@"
}

printf '%-8s %8s %8s %7s %14s\n' file cat_s guess_s ratio guess_maxrss
for f in pak.bin random.bin; do
  c=$(best cat "$f")
  g=$(best "$DATAPORT" -guess "$f")
  rss=n/a
  if [[ -x /usr/bin/time ]]; then
    rss="$(/usr/bin/time -f '%M' "$DATAPORT" -guess "$f" 2>&1 >/dev/null | tail -1) KiB"
  fi
  printf '%-8s %8s %8s %7.2f %14s\n' "${f%.bin}" "$c" "$g" "$(echo "$g / $c" | bc -l)" "$rss"
done
"$DATAPORT" -guess pak.bin | head -1
