#!/usr/bin/env python3
"""Makes the large pair of the BPS benchmark from a file of random bytes.

  bps_big_pair.py OLD NEW [SEED]

NEW is OLD with, in each mebibyte, four places where 30 to 210 new random
bytes were put in and one where 0 to 300 bytes were taken out. Reads and
writes a mebibyte at a time, so a pair of any size is made in little memory.
"""

import random
import sys

old_path, new_path = sys.argv[1], sys.argv[2]
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20131213)
with open(old_path, "rb") as old, open(new_path, "wb") as new:
    while chunk := old.read(1 << 20):
        cut = rng.randint(0, len(chunk))
        chunk = chunk[:cut] + chunk[cut + rng.randint(0, 300):]
        for _ in range(4):
            at = rng.randint(0, len(chunk))
            chunk = chunk[:at] + rng.randbytes(rng.randint(30, 210)) + chunk[at:]
        new.write(chunk)
