#!/usr/bin/env python3
"""Writes intensite_field.txt: the five-source field's colour indices, one hex digit per pixel,
row y = 1 to 199 per line, x = 1 to 299 along it.

Computed here from the model's description, apart from the C++ code, so that the tests that
compare intensite with this file compare two implementations. Python's floats are doubles;
f32() rounds to single precision where the model stores a float.

Usage: tests/data/make_intensite_field.py   (rewrites the file next to this script)
"""
import math
import os
import struct

SOURCES = [(100, 80), (180, 110), (130, 150), (160, 50), (140, 115)]


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def intensite(x, y):
    s = c = 0.0
    for sx, sy in SOURCES:
        # Exact: the squared path length is an integer far below 2**31 in the field.
        r = f32(math.sqrt(float((x - sx) ** 2 + (y - sy) ** 2 + 160000)))
        s = f32(s + math.sin(r))
        c = f32(c + math.cos(r))
    m = f32((s * s + c * c) / 50.0)
    if m == 0.0:
        return 0
    return max(int(math.log(m) + 15.0), 0)


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "intensite_field.txt")
    with open(path, "w", newline="\n") as out:
        for y in range(1, 200):
            out.write("".join("%x" % intensite(x, y) for x in range(1, 300)) + "\n")


if __name__ == "__main__":
    main()
