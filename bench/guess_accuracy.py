#!/usr/bin/env python3
"""How often -guess finds a true header table of real files.

For every file of each kind it runs `dataport -guess FILE`, runs the first
three printed commands as printed (in a scratch folder, on a link to the
file), and compares the DFile each one writes with the DFile of every true
table of the file, worked out here from the format's published layout (ELF:
from readelf's section and program headers). A guess is true when its DFile
is that of a true table, element for element and byte for byte.

Kinds: mo (gettext catalogues under /usr/share/locale), elf (programs in
/usr/bin, libraries in /usr/lib/x86_64-linux-gnu), wad (Doom-style WAD files
in /usr/share/games/doom, e.g. Debian's freedoom), pak and grp (Quake-style
and Build-engine archives built here from their layouts, with varied
contents).

Usage: bench/guess_accuracy.py [--dataport PATH] [--limit N] [--kinds mo,elf,...]
                               [--show-misses]
--limit N looks at N files of each kind found on the machine (an even
spread of the sorted list; 0: all).
"""

import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SEPARATOR = b"\r\n******xEnDx******\r\n"


def dfile_of(data, table, dedupe=False):
    """The DFile a split by `table` [(pos, size), ...] writes: the records in
    file order (table order among equals), those whose bytes are not all in
    the file left out, each element followed by the separator. With `dedupe`
    a record at a position already read is left out."""
    if dedupe:
        seen, kept = set(), []
        for pos, size in table:
            if pos not in seen:
                seen.add(pos)
                kept.append((pos, size))
        table = kept
    out = []
    for pos, size in sorted(table, key=lambda s: s[0]):
        if pos >= len(data) or size > len(data) - pos:
            continue
        out.append(data[pos:pos + size])
        out.append(SEPARATOR)
    return b"".join(out)


# --- True tables ---------------------------------------------------------

def mo_tables(data):
    if len(data) < 20:
        return []
    magic = struct.unpack_from("<I", data, 0)[0]
    e = "<" if magic == 0x950412DE else ">" if struct.unpack_from(">I", data, 0)[0] == 0x950412DE else None
    if e is None:
        return []
    n, o, t = struct.unpack_from(e + "III", data, 8)
    tables = []
    for at in (o, t):
        if at + 8 * n > len(data):
            return []
        tables.append([struct.unpack_from(e + "II", data, at + 8 * k)[::-1] for k in range(n)])
    return tables


HEX_SECTION = re.compile(r"\s([0-9a-f]{8}|[0-9a-f]{16})\s([0-9a-f]{6,})\s([0-9a-f]{6,})\s")
PROGRAM = re.compile(r"^\s+[A-Za-z_0-9+]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+")


def elf_tables(path):
    """The section table and the program header table, as readelf shows them."""
    tables = []
    for flag, parse in (("-S", HEX_SECTION), ("-l", PROGRAM)):
        r = subprocess.run(["readelf", "-W", flag, path], capture_output=True, text=True, errors="replace")
        if r.returncode != 0:
            continue
        t = []
        for line in r.stdout.splitlines():
            if flag == "-S" and not re.match(r"^\s*\[\s*\d+\]", line):
                continue
            m = parse.search(line)
            if m is None:
                continue
            pos, size = (int(m.group(2), 16), int(m.group(3), 16)) if flag == "-S" else (int(m.group(1), 16), int(m.group(2), 16))
            t.append((pos, size))
        if t:
            tables.append(t)
    return tables


def wad_tables(data):
    if len(data) < 12 or data[:4] not in (b"IWAD", b"PWAD"):
        return []
    n, at = struct.unpack_from("<II", data, 4)
    return [[struct.unpack_from("<II", data, at + 16 * k) for k in range(n)]]


def pak_tables(data):
    at, length = struct.unpack_from("<II", data, 4)
    return [[struct.unpack_from("<II", data, at + 64 * k + 56) for k in range(length // 64)]]


def grp_tables(data):
    n = struct.unpack_from("<I", data, 12)[0]
    pos = 16 + 16 * n
    t = []
    for k in range(n):
        size = struct.unpack_from("<I", data, 16 + 16 * k + 12)[0]
        t.append((pos, size))
        pos += size
    return [t]


# --- Archives built from their layouts ----------------------------------

def content(rng, n):
    """Bytes of the kinds game archives hold: text, random (compressed)
    data, runs of zeros, little-endian numbers that rise, and a small table
    of offsets and lengths of its own."""
    kind = rng.randrange(5)
    if kind == 0:
        words = [b"the", b"door", b"opens", b"key", b"level", b"you", b"need", b"a", b"blue"]
        b = b" ".join(rng.choice(words) for _ in range(n // 4 + 1))
    elif kind == 1:
        b = rng.randbytes(n)
    elif kind == 2:
        b = bytes(n // 2) + rng.randbytes(n - n // 2)
    elif kind == 3:
        v = rng.randrange(1000)
        b = b""
        while len(b) < n:
            v += rng.randrange(1, 300)
            b += struct.pack("<I", v)
    else:
        lumps = rng.randrange(4, 16)
        b = struct.pack("<I", 29)
        at = 4 + 8 * lumps
        for _ in range(lumps):
            size = rng.randrange(0, 64) * 4
            b += struct.pack("<II", at, size)
            at += size
        b += rng.randbytes(max(0, at - len(b)))
    return b[:max(n, 1)]


def file_sizes(rng, count):
    style = rng.randrange(3)
    if style == 0:
        return [rng.randrange(1, 400) for _ in range(count)]
    if style == 1:
        return [rng.randrange(100, 40000) for _ in range(count)]
    return [rng.choice([1, 8, 64, 320, 4096, 64000]) + rng.randrange(3) for _ in range(count)]


def build_pak(rng):
    count = rng.choice([4, 5, 9, 17, 40, 150, 600, 2000])
    files = [content(rng, n) for n in file_sizes(rng, count)]
    dir_first = rng.random() < 0.2
    data_at = 12 + (64 * count if dir_first else 0)
    entries, data, pos = [], b"", data_at
    for i, f in enumerate(files):
        name = ("%s/file%d.%s" % (rng.choice(["maps", "sound", "progs", "gfx"]), i, rng.choice(["bsp", "wav", "mdl", "lmp"]))).encode()
        entries.append(name.ljust(56, b"\0") + struct.pack("<II", pos, len(f)))
        data += f
        pos += len(f)
    directory = b"".join(entries)
    dir_at = 12 if dir_first else 12 + len(data)
    head = b"PACK" + struct.pack("<II", dir_at, len(directory))
    return head + (directory + data if dir_first else data + directory)


def build_grp(rng):
    count = rng.choice([4, 6, 11, 30, 120, 500, 1500])
    files = [content(rng, n) for n in file_sizes(rng, count)]
    directory = b"".join(("F%d.%s" % (i, rng.choice(["ART", "MAP", "VOC", "DAT"]))).encode().ljust(12, b"\0") + struct.pack("<I", len(f))
                         for i, f in enumerate(files))
    return b"KenSilverman" + struct.pack("<I", count) + directory + b"".join(files)


# --- Files of each kind -------------------------------------------------

def spread(paths, limit):
    paths = sorted(set(paths))
    if limit <= 0 or len(paths) <= limit:
        return paths
    step = len(paths) / limit
    return [paths[int(k * step)] for k in range(limit)]


def real_files(roots, want):
    seen, out = set(), []
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in names:
                p = os.path.join(folder, name)
                try:
                    real = os.path.realpath(p)
                    if real in seen or not os.path.isfile(real) or not want(real):
                        continue
                except OSError:
                    continue
                seen.add(real)
                out.append(real)
    return out


def starts_with(magics):
    def want(p):
        try:
            with open(p, "rb") as f:
                return f.read(4) in magics
        except OSError:
            return False
    return want


def files_of(kind, limit, scratch):
    """(name, path) of the files of the kind."""
    if kind == "mo":
        return [(p, p) for p in spread(real_files(["/usr/share/locale"], lambda p: p.endswith(".mo")), limit)]
    if kind == "elf":
        found = real_files(["/usr/bin", "/usr/lib/x86_64-linux-gnu"], starts_with({b"\x7fELF"}))
        return [(p, p) for p in spread(found, limit)]
    if kind == "wad":
        return [(p, p) for p in spread(real_files(["/usr/share/games/doom", "/usr/share/games"], starts_with({b"IWAD", b"PWAD"})), limit)]
    build = build_pak if kind == "pak" else build_grp
    out = []
    for seed in range(limit or 40):
        p = os.path.join(scratch, "%s%03d.%s" % (kind, seed, kind))
        with open(p, "wb") as f:
            f.write(build(random.Random(seed)))
        out.append(("%s seed %d" % (kind, seed), p))
    return out


def truths(kind, path, data):
    if kind == "elf":
        return elf_tables(path)
    return {"mo": mo_tables, "wad": wad_tables, "pak": pak_tables, "grp": grp_tables}[kind](data)


# --- Running ------------------------------------------------------------

def guess_commands(dataport, name, cwd):
    r = subprocess.run([dataport, "-guess", name], cwd=cwd, capture_output=True, timeout=600)
    out = []
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        m = re.match(r"guess \d+ of \d+, score (\d+): (.*)$", line)
        if m:
            out.append((int(m.group(1)), m.group(2)))
    return out


def run_guess(dataport, command, cwd):
    """Runs the printed command with the program under test in place of the
    word `dataport`; the DFile it wrote, or None."""
    words = command.split(" ")
    out = os.path.join(cwd, words[3])
    if os.path.exists(out):
        os.remove(out)
    r = subprocess.run([dataport] + words[1:] + ["-q"], cwd=cwd, capture_output=True, timeout=600)
    if r.returncode != 0 or not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        return f.read()


def measure(dataport, kind, files, show_misses):
    first = three = counted = small = small_first = small_three = 0
    misses = []
    work = tempfile.mkdtemp(prefix="guess_accuracy.")
    try:
        for label, path in files:
            with open(path, "rb") as f:
                data = f.read()
            tables = [t for t in truths(kind, path, data) if t]
            if not tables:
                continue
            counted += 1
            link = os.path.join(work, "f")
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(path, link)
            guesses = guess_commands(dataport, "f", work)
            hit = None
            for k, (score, command) in enumerate(guesses[:3]):
                got = run_guess(dataport, command, work)
                if got is not None and any(got == dfile_of(data, t, " -rd" in command) for t in tables):
                    hit = k
                    break
            first += hit == 0
            three += hit is not None
            # Tables of fewer than 4 records are looked for only where header
            # fields name and count them: shown apart.
            if max(len(t) for t in tables) < 4:
                small += 1
                small_first += hit == 0
                small_three += hit is not None
            if hit != 0:
                misses.append((label, hit, guesses[:3]))
    finally:
        shutil.rmtree(work)
    if show_misses:
        for label, hit, guesses in misses:
            print("  %s: %s" % (label, "true guess %d" % (hit + 1) if hit is not None else "no true guess in the first three"))
            for score, command in guesses:
                print("    %3d %s" % (score, command))
    return counted, first, three, small, small_first, small_three


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--dataport", default=os.path.join(root, "build", "dataport", "dataport"))
    ap.add_argument("--limit", type=int, default=100)
    ap.add_argument("--kinds", default="mo,elf,wad,pak,grp")
    ap.add_argument("--show-misses", action="store_true")
    a = ap.parse_args()
    dataport = os.path.abspath(a.dataport)
    scratch = tempfile.mkdtemp(prefix="guess_accuracy_files.")
    try:
        print("%-5s %6s %12s %12s   %s" % ("kind", "files", "first", "first three", "without tables of < 4 records"))
        for kind in a.kinds.split(","):
            files = files_of(kind, a.limit, scratch)
            n, first, three, small, small_first, small_three = measure(dataport, kind, files, a.show_misses)
            if n == 0:
                print("%-5s %6d %12s %12s" % (kind, 0, "-", "-"))
                continue
            big = n - small
            rest = "%5d files %6.1f%% %6.1f%%" % (big, 100.0 * (first - small_first) / big, 100.0 * (three - small_three) / big) if big else "-"
            print("%-5s %6d %11.1f%% %11.1f%%   %s" % (kind, n, 100.0 * first / n, 100.0 * three / n, rest), flush=True)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    sys.exit(main())
