#!/usr/bin/env python3
"""Wraps a text file into a data file of the benchmarks' layout (a 4440
header: count, then position and size per element; the elements back to
back). The elements are pieces of about PIECE bytes, each cut just behind a
line end (LF), so that no character of a multibyte encoding whose trail
bytes are never LF (CP932, UTF-8) is cut.

Usage: text_data_file.py TEXT PIECE OUT
"""
import struct
import sys

text, piece = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
cuts, at = [0], 0
while True:
    lf = text.find(b'\n', at + piece)
    if lf < 0:
        break
    at = lf + 1
    cuts.append(at)
if cuts[-1] != len(text):
    cuts.append(len(text))
n = len(cuts) - 1
start = 4 + 8 * n
header = bytearray(struct.pack('<I', n))
for a, b in zip(cuts, cuts[1:]):
    header += struct.pack('<II', start + a, b - a)
with open(sys.argv[3], 'wb') as f:
    f.write(header)
    f.write(text)
