#!/usr/bin/env bash
# Times -guess on files of 1 GiB against cat of the same file to /dev/null
# (best of 3 each, in one run, the file in the page cache), and shows the
# most memory -guess held and the first guess:
#   pak: a Quake-style archive of 16,384 files of 64 KiB, its directory of
#        64-byte records (1 MiB) at the end;
#   elf: a 64-bit ELF-like file of 48 sections of about 21 MiB, its section
#        table at the end, its program headers behind the ELF header;
#   random: 1 GiB of random bytes (no table).
# The goal: each ratio at most 2, memory under 64 MiB.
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
# ELF: header, 4 program headers, 48 sections aligned to 4096, section table.
sections, phnum, at = [], 4, 4096
with open("elf.bin", "wb") as f:
    f.write(b"\0" * 4096)
    for i in range(48):
        n = (21 << 20) + i * 4099
        f.write(os.urandom(n))
        sections.append((at, n))
        at += n
        pad = -at % 4096
        f.write(b"\0" * pad)
        at += pad
    shoff = at
    table = b"\0" * 64
    for i, (off, n) in enumerate(sections):
        table += struct.pack("<IIQQQQIIQQ", i + 1, 1, 6, 0x400000 + off, off, n, 0, 0, 16, 0)
    f.write(table)
    head = b"\x7fELF\x02\x01\x01" + b"\0" * 9 + struct.pack("<HHIQQQIHHHHHH", 2, 62, 1, 0x401000, 64, shoff, 0, 64, 56, phnum, 64, len(sections) + 1, 0)
    phdrs = b"".join(struct.pack("<IIQQQQQQ", 1, 5, sections[i][0], 0, 0, sections[i][1], sections[i][1], 4096) for i in range(phnum))
    f.seek(0)
    f.write(head + phdrs)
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

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %8s %8s %7s %14s\n' file cat_s guess_s ratio guess_maxrss
for f in pak.bin elf.bin random.bin; do
  cat "$f" >/dev/null
  c=$(best cat "$f")
  g=$(best "$DATAPORT" -guess "$f")
  rss=n/a
  if [[ -x /usr/bin/time ]]; then
    rss="$( (/usr/bin/time -f '%M' "$DATAPORT" -guess "$f" 2>&1 >/dev/null || true) | tail -1) KiB"
  fi
  printf '%-8s %8s %8s %7.2f %14s\n' "${f%.bin}" "$c" "$g" "$(echo "$g / $c" | bc -l)" "$rss"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for f in pak.bin elf.bin random.bin; do
  echo "first guess on $f:"
  ("$DATAPORT" -guess "$f" 2>&1 || true) | head -5 | sed 's/^/  /'
done
