#!/usr/bin/env python3
"""Makes every element of a DFile (default separator) 3 bytes longer: each
gets "+3!" before its separator. The import benchmarks' edited DFile.

Usage: lengthen_dfile.py DFILE OUT
"""
import sys

sep = b'\r\n******xEnDx******\r\n'
parts = open(sys.argv[1], 'rb').read().split(sep)
assert parts[-1] == b''
with open(sys.argv[2], 'wb') as f:
    for p in parts[:-1]:
        f.write(p + b'+3!' + sep)
