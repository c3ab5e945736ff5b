#!/usr/bin/env bash
# Every speed goal in one run: builds a Release build, makes the data, times
# each job against its peer (best of ROUNDS, default 3, the two run in turn
# so that both see the same machine), checks every result byte for byte and
# prints the table of ratios (job time / peer time, wall clock; the
# processor-time ratio beside it is the steadier figure on a busy machine)
# with each job's peak resident memory.
#
#   job                                                  peer
#   import of a 256 MiB DFile of 65,536 elements, each   cat of the data file
#     3 bytes longer, -q                                   and the import floor
#   the import floor (bench/import_floor.cpp: scans the  cat of the data file
#     DFile, then writes from mappings)
#   split of that data file into a DFile, -q             cat of the data file
#                                                        and the split floor
#   the split floor (bench/split_floor.cpp: maps the     cat of the data file
#     data file and writes)
#   join of its 65,536 numbered files, -q                cat of those files
#   TBL conversion of 64 MiB CP932 text to UTF-8         iconv -f CP932 -t UTF-8
#     (split of a data file holding the text, -t, -q)
#   -tx import of that text (as UTF-8) back to CP932     iconv -f UTF-8 -t CP932
#   -tx export of the same CP932 text to UTF-8           the same export through
#                                                        the equivalent TBL table
#   import of 1,048,576 records of 64 bytes, each 3      cat of the data file
#     bytes longer, -q (its resident memory beside)
#   mendbin, verified, 1,000,000 entries on 16 MiB       xxd -r
#
# Usage: bench/all.sh
# Needs cmake, a C++ compiler, python3, iconv, xxd, awk and cmp (Debian:
# apt-get install cmake g++ python3 libc-bin xxd gawk diffutils); GNU time
# (Debian: time) for the resident memory of each job alone. Work files
# go to a temporary folder (BENCH_DIR overrides it and keeps them), about
# 3 GiB; the build goes to build-release/ (BUILD_DIR overrides it).
set -euo pipefail

. "$(dirname "$0")/setup.sh"
packages="cmake g++ python3 libc-bin xxd gawk diffutils"
needs cmake python3 iconv xxd awk cmp
rounds=${ROUNDS:-3}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

build_targets build-release Release dataport mendbin split_floor import_floor
dataport="$build/dataport/dataport"
split_floor="$build/bench/split_floor"
import_floor="$build/bench/import_floor"
mendbin="$build/mendbin/mendbin"
enter_work

elements=65536
esize=4096
# The data stays in BENCH_DIR for the next run (remove "ready" to remake it).
if [[ ! -f ready ]]; then
  echo "making the data in $work"
  # The data file: 65,536 elements of 4 KiB behind a 4440 header, 256 MiB; its
  # DFile, the DFile with every element 3 bytes longer, its numbered files.
  python3 "$root/bench/make_data_file.py" "$elements" "$esize" data.bin
  "$dataport" 4440 data.bin dfile.txt -q
  python3 "$root/bench/lengthen_dfile.py" dfile.txt edited.txt
  rm -rf parts && mkdir parts
  "$dataport" 4440 data.bin parts/el -f -q

  # 64 MiB of CP932 text and the TBL table that turns it into UTF-8 as iconv
  # does (about 7,000 entries), wrapped in a data file of pieces of 64 KiB.
  python3 "$root/bench/cp932_bench_data.py" cp932.tbl text.sjis 64 >/dev/null
  python3 "$root/bench/text_data_file.py" text.sjis 65536 text.dat
  iconv -f CP932 -t UTF-8 text.sjis >text.utf8

  # The hex-key table of the same mapping (with ASCII and a line-end entry) and
  # 64 MiB of text made of it: split with -tx gives the UTF-8 DFile that the
  # timed import turns back into the data file; iconv gets the same text as
  # plain UTF-8.
  PYTHONPATH="$root/bench" python3 "$root/bench/hex_bench_data.py" hex.tbl cp932.hex hex.sjis 64 >/dev/null
  python3 "$root/bench/text_data_file.py" hex.sjis 65536 hex.dat
  "$dataport" 4440 hex.dat hex.dfile -tx cp932.hex -q
  iconv -f CP932 -t UTF-8 hex.sjis >hex.utf8

  # mendbin: 1,000,000 changed bytes on 16 MiB.
  "$root/bench/mendbin_bench_data.sh" $((16 * 1024 * 1024)) 1000000 20131213
  touch ready
fi

# Many small records: a data file of 1,048,576 records of 64 bytes and its
# DFile with every record 3 bytes longer (made apart, so that data kept from
# an earlier run gains them).
records=1048576
if [[ ! -f records.edited ]]; then
  python3 "$root/bench/make_data_file.py" "$records" 64 records.bin
  "$dataport" 4440 records.bin records.dfile -q
  python3 "$root/bench/lengthen_dfile.py" records.dfile records.edited
  rm records.dfile
fi

cat data.bin text.sjis hex.sjis records.bin records.edited parts/el.* >/dev/null  # warm the page cache

# Rows: name | peer | goal | prepare (untimed) | peer command | job command
# (a command "@NAME" is no command: the row takes the job of row NAME)
import=$'import, 65,536 elements +3 bytes, -q'
import_floor_row=$'import floor: scans the DFile, then writes'
split=$'split into a DFile, -q'
split_floor_row=$'split floor: maps the data file and writes'
cat >rows.txt <<EOF
$import | cat of the data file | 1.35 | rm -f peer.out job.out | cat data.bin >peer.out | '$dataport' -i data.bin 4440 edited.txt job.out -q
$import_floor_row | cat of the data file | - | rm -f peer.out floor.out | cat data.bin >peer.out | '$import_floor' data.bin edited.txt floor.out
import against its floor | the import floor | 1.1 | - | @$import_floor_row | @$import
$split | cat of the data file | 1.05 | rm -f peer.out job.out | cat data.bin >peer.out | '$dataport' 4440 data.bin job.out -q
$split_floor_row | cat of the data file | - | rm -f peer.out floor.out | cat data.bin >peer.out | '$split_floor' data.bin floor.out
split against its floor | the split floor | 1.03 | - | @$split_floor_row | @$split
join of 65,536 numbered files, -q | cat of the numbered files | 1.0 | rm -f peer.out job.out | cat parts/el.* >peer.out | '$dataport' -j 4440 parts/el job.out -f -q
TBL conversion, 64 MiB CP932 to UTF-8 | iconv -f CP932 -t UTF-8 | 0.25 | rm -f peer.out tbl.out | iconv -f CP932 -t UTF-8 text.sjis >peer.out | '$dataport' 4440 text.dat tbl.out -t cp932.tbl -q
-tx import, 64 MiB UTF-8 to CP932 | iconv -f UTF-8 -t CP932 | 1.0 | rm -f peer.out tx.out | iconv -f UTF-8 -t CP932 hex.utf8 >peer.out | '$dataport' -i hex.dat 4440 hex.dfile tx.out -tx cp932.hex -q
-tx export, 64 MiB CP932 to UTF-8 | the same export, TBL table | 1.1 | rm -f peer.out txe.out | '$dataport' 4440 hex.dat peer.out -t hex.tbl -q | '$dataport' 4440 hex.dat txe.out -tx cp932.hex -q
import, 1,048,576 records of 64 bytes +3, -q | cat of the data file | - | rm -f peer.out job.out | cat records.bin >peer.out | '$dataport' -i records.bin 4440 records.edited job.out -q
mendbin, verified, 1,000,000 entries | xxd -r | 0.12 | cp orig.bin peer.bin && cp orig.bin mend.bin | xxd -r xxd.txt peer.bin | '$mendbin' listing.diff mend.bin
EOF
echo "timing, $rounds rounds"
table=$(python3 "$root/bench/race.py" "$rounds" rows.txt "$load_before")

# The last round's outputs must be right, or the figures mean nothing.
status=0
check() {  # check WHAT command...
  local what=$1
  shift
  if ! "$@" >/dev/null; then
    echo "$what: result DIFFERS" >&2
    status=1
  fi
}
"$dataport" -i data.bin 4440 edited.txt job.out -q
check import python3 "$root/bench/check_import.py" "$elements" "$esize" data.bin job.out
"$import_floor" data.bin edited.txt floor.out
check "import floor" cmp -s floor.out job.out
"$dataport" 4440 data.bin job.out -q
check split cmp -s job.out dfile.txt
"$split_floor" data.bin floor.out
check "split floor" cmp -s floor.out dfile.txt
"$dataport" -j 4440 parts/el job.out -f -q
check join cmp -s job.out data.bin
# The TBL split writes a separator after each piece; without them it is iconv's text.
check "TBL conversion" python3 -c '
import sys
sep = b"\r\n******xEnDx******\r\n"
sys.exit(open("tbl.out", "rb").read().replace(sep, b"") != open("text.utf8", "rb").read())'
# CP932 has characters twice (NEC and IBM rows); text turns back into the
# first of them, so the import must hold hex.dat's header and the same text.
check "-tx import" python3 -c '
import subprocess, sys
out, dat = open("tx.out", "rb").read(), open("hex.dat", "rb").read()
start = 4 + 8 * int.from_bytes(dat[:4], "little")
text = subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-8"], input=out[start:],
                      capture_output=True, check=True).stdout
sys.exit(out[:start] != dat[:start] or text != open("hex.utf8", "rb").read())'
"$dataport" 4440 hex.dat txe.out -tx cp932.hex -q
"$dataport" 4440 hex.dat peer.out -t hex.tbl -q
check "-tx export" cmp -s txe.out peer.out
"$dataport" -i records.bin 4440 records.edited job.out -q
check "import of many records" python3 "$root/bench/check_import.py" "$records" 64 records.bin job.out

check mendbin cmp -s mend.bin target.bin
cp orig.bin peer.bin && xxd -r xxd.txt peer.bin
check "xxd -r" cmp -s peer.bin target.bin

echo "$table"
exit $status
