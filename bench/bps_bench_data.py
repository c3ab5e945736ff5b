#!/usr/bin/env python3
"""Makes the pair of the BPS benchmark: a data file before and after a
translation was imported.

  bps_bench_data.py OLD NEW [COUNT [SEED]]

OLD: a data file of COUNT (default 16,384) text elements of 2,740 to 4,096
bytes each, in the 4440 layout (the count, then position and size of each
element, 4 bytes each, little-endian), the elements back to back after the
header. The text is words of lower-case ASCII letters, with spaces and
punctuation, each element opening with its own number.

NEW: the same file after about 12 % of the elements got longer by 30 to 210
new bytes at a random place inside them. The new bytes are two-byte
characters of a Japanese code page (0x81 to 0x9F, then 0x40 to 0xFC), so
they occur nowhere in OLD. Every element behind the first longer one moves,
and the header holds the new positions and sizes.
"""

import random
import struct
import sys

old_path, new_path = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 16384
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 20131213)

letters = "etaoinshrdlcumwfgypbvkjxqz"
weights = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1]
words = []
for _ in range(4000):
    n = rng.choice([1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10])
    words.append("".join(rng.choices(letters, weights, k=n)))
endings = [" ", " ", " ", " ", " ", " ", ", ", ". ", "! ", "? ", ".\n"]


def text(size, k):
    out = ["element %05d: " % k]
    length = len(out[0])
    while length < size:
        w = rng.choice(words) + rng.choice(endings)
        out.append(w)
        length += len(w)
    return "".join(out)[:size].encode("ascii")


def new_bytes(n):
    out = bytearray()
    while len(out) < n:
        out.append(rng.randint(0x81, 0x9F))
        out.append(rng.randint(0x40, 0xFC))
    return bytes(out[:n])


old_elements = [text(rng.randint(2740, 4096), k) for k in range(count)]
new_elements = []
for e in old_elements:
    if rng.random() < 0.12:
        at = rng.randint(0, len(e))
        e = e[:at] + new_bytes(rng.randint(30, 210)) + e[at:]
    new_elements.append(e)


def write(path, elements):
    pos = 4 + 8 * len(elements)
    header = bytearray(struct.pack("<I", len(elements)))
    for e in elements:
        header += struct.pack("<II", pos, len(e))
        pos += len(e)
    with open(path, "wb") as f:
        f.write(header)
        f.writelines(elements)


write(old_path, old_elements)
write(new_path, new_elements)
