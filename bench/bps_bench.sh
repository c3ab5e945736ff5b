#!/usr/bin/env bash
# Benchmark of the BPS patches that `mendbin -m OLD NEW patch.bps` makes, next
# to `xdelta3 -e -9 -S none` (the same job: copies from OLD, new bytes carried
# as they are, no compression of them) on the same pairs, in one run:
#
# 1. A data file of 16,384 text elements and the same file after about 12 %
#    of them got longer by 30 to 210 new bytes (bps_bench_data.py): patch
#    sizes, times and peak resident memory of both tools, and the ratios.
#    Goals: size at most 1.05x and time at most 1.0x xdelta3's, memory at
#    most 2x the sizes of OLD and NEW together.
# 2. Three pairs of 16 MiB where the least a BPS patch can take is known:
#    equal files, one byte changed, everything new. Goal: within 64 bytes.
# 3. Unless BIG_MIB=0: a pair of BIG_MIB MiB (default 1024) of random bytes
#    with edits in every mebibyte (bps_big_pair.py): time and peak memory of
#    both tools, the same memory goal.
#
# Each patch made by mendbin is applied by mendbin to a copy of OLD and the
# result compared with NEW. Run from anywhere: bench/bps_bench.sh. Builds
# mendbin in build/ (BUILD_DIR overrides the folder); work files go to a
# temporary folder (BENCH_DIR overrides it and keeps them). Needs python3,
# cmp, and Debian's xdelta3 and time, which it installs when they are missing
# and it runs as root.
set -euo pipefail
. "$(dirname "$0")/setup.sh"
big_mib=${BIG_MIB:-1024}

missing=()
command -v xdelta3 >/dev/null || missing+=(xdelta3)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "bps_bench: needs the Debian packages ${missing[*]}" >&2
    exit 2
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
start_mendbin python3 cmp
status=0

measure() {  # runs "$@" quietly; prints its wall time in seconds and peak KiB
  /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null || { echo "failed: $*" >&2; status=1; }
  tail -n 1 time.txt
}

roundtrip() {  # OLD NEW PATCH: applies PATCH to a copy of OLD, compares with NEW
  cp "$1" applied.bin
  if "$mendbin" "$3" applied.bin && cmp -s applied.bin "$2"; then
    echo "  $3 applied to a copy of $1: equal to $2"
  else
    echo "  $3 applied to a copy of $1: DIFFERS from $2" >&2
    status=1
  fi
  rm -f applied.bin
}

compare() {  # LABEL OLD NEW: both tools on one pair, with the ratios
  local label=$1 old=$2 new=$3 m x
  m=$(measure "$mendbin" -m "$old" "$new" made.bps)
  x=$(measure xdelta3 -e -9 -S none -f -s "$old" "$new" made.vcdiff)
  awk -v label="$label" -v m="$m" -v x="$x" -v mb="$(wc -c <made.bps)" -v xb="$(wc -c <made.vcdiff)" \
      -v pair="$(($(wc -c <"$old") + $(wc -c <"$new")))" 'BEGIN {
    split(m, mt, " "); split(x, xt, " ")
    printf "%s\n", label
    printf "  patch    mendbin %12d bytes   xdelta3 %12d bytes   ratio %.3f (goal <= 1.05)\n", mb, xb, mb / xb
    printf "  time     mendbin %12.2f s       xdelta3 %12.2f s       ratio %.3f (goal <= 1.0)\n", mt[1], xt[1], mt[1] / xt[1]
    printf "  memory   mendbin %12.1f MiB     xdelta3 %12.1f MiB     %.3f x OLD+NEW (goal <= 2)\n", mt[2] / 1024, xt[2] / 1024, mt[2] * 1024 / pair
  }'
  roundtrip "$old" "$new" made.bps
}

echo "preparing: data file of 16,384 elements, about 12 % of them longer"
python3 "$root/bench/bps_bench_data.py" old.dat new.dat
echo "OLD $(wc -c <old.dat) bytes, NEW $(wc -c <new.dat) bytes"
compare "data file, 16,384 elements" old.dat new.dat

echo "preparing: 16 MiB pairs"
head -c $((16 << 20)) /dev/urandom >random.bin
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[8 << 20] ^= 0xFF
open(sys.argv[2], "wb").write(b)' random.bin changed.bin
head -c $((16 << 20)) /dev/urandom >other.bin
least() {  # KIND OLD NEW: the least a BPS patch from OLD to NEW can take
  python3 - "$@" <<'PY'
import os, sys
kind, old, new = sys.argv[1], os.path.getsize(sys.argv[2]), os.path.getsize(sys.argv[3])
def n(v):
    k = 1
    v >>= 7
    while v:
        k += 1
        v = (v - 1) >> 7
    return k
def act(length, code):
    return n((length - 1) << 2 | code)
head, tail = 4 + n(old) + n(new) + n(0), 12
if kind == "equal":
    body = act(new, 0)
elif kind == "byte":
    at = 8 << 20
    body = act(at, 0) + act(1, 1) + 1 + act(new - at - 1, 0)
else:
    body = act(new, 1) + new
print(head + body + tail)
PY
}
for pair in "equal files:equal:random.bin" "one byte changed:byte:changed.bin" "everything new:new:other.bin"; do
  IFS=: read -r label kind new <<<"$pair"
  t=$(measure "$mendbin" -m random.bin "$new" made.bps)
  size=$(wc -c <made.bps)
  want=$(least "$kind" random.bin "$new")
  verdict=ok
  [ $((size - want)) -le 64 ] || { verdict=FAILED; status=1; }
  printf '%-18s %10d bytes, least %10d: %+d (goal <= 64) %s   %s s\n' "$label" "$size" "$want" \
    $((size - want)) "$verdict" "${t% *}"
  roundtrip random.bin "$new" made.bps
done
rm -f random.bin changed.bin other.bin old.dat new.dat made.bps made.vcdiff

if [ "$big_mib" -gt 0 ]; then
  echo "preparing: pair of $big_mib MiB"
  head -c $((big_mib << 20)) /dev/urandom >big_old.bin
  python3 "$root/bench/bps_big_pair.py" big_old.bin big_new.bin
  compare "pair of $big_mib MiB, edits in every MiB" big_old.bin big_new.bin
fi
exit $status
