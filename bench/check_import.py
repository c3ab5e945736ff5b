#!/usr/bin/env python3
"""Checks the import of lengthen_dfile.py's DFile into make_data_file.py's
data file: the header with the new positions and sizes, then the elements,
each 3 bytes longer.

Usage: check_import.py COUNT ELEMENT_SIZE DATA IMPORTED
"""
import struct
import sys

n, size = int(sys.argv[1]), int(sys.argv[2])
data = open(sys.argv[3], 'rb').read()
start = 4 + 8 * n
header = bytearray(struct.pack('<I', n))
for k in range(n):
    header += struct.pack('<II', start + k * (size + 3), size + 3)
body = b''.join(data[start + k * size:start + (k + 1) * size] + b'+3!' for k in range(n))
ok = open(sys.argv[4], 'rb').read() == bytes(header) + body
print('import result', 'matches' if ok else 'DIFFERS')
sys.exit(0 if ok else 1)
