#!/usr/bin/env python3
"""Writes intensite_field.txt: the five-source field's colour indices, one hex digit per pixel,
row y = 1 to 199 per line, x = 1 to 299 along it.

Computed here from the model's description, apart from the C++ code, so that the tests that
compare intensite with this file compare two implementations. Python's floats are doubles;
f32() rounds to single precision where the model stores a float.

Usage: tests/data/make_intensite_field.py            rewrites the file next to this script
       tests/data/make_intensite_field.py --digests  prints the digest of each intensity
           function over the 640x480 surface, as model_test records them (about a minute)
"""
import math
import os
import struct
import sys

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


def intensite0(x, y):
    a = math.sin(x / 20.0)
    b = math.sin(y / 20.0)
    return int(b * a * 16.0)


def disc_samples():
    samples = []
    u = 95.0
    while u < 105.0:
        v = 75.0
        while v < 85.0:
            if (u - 100.0) ** 2 + (v - 80.0) ** 2 < 25.0:
                samples.append((u, v))
            v = f32(v + 1.0)
        u = f32(u + 1.0)
    assert len(samples) == 69
    return samples


SAMPLES = disc_samples()


def intensite2(x, y):
    s = c = 0.0
    for u, v in SAMPLES:
        # Squares and sum in single precision, as the float sample positions make them.
        dx, dy = f32(x - u), f32(y - v)
        r = f32(math.sqrt(f32(f32(f32(dx * dx) + f32(dy * dy)) + 160000.0)))
        s = f32(s + math.sin(r))
        c = f32(c + math.cos(r))
    s, c = f32(s / len(SAMPLES)), f32(c / len(SAMPLES))
    return int(f32((s * s + c * c) * 8.0))


def intensite3(x, y):
    r = [f32(math.sqrt(float((x - sx) ** 2 + (y - sy) ** 2 + 160000))) for sx, sy in SOURCES[:4]]
    s = f32(((math.sin(r[0]) + math.sin(r[1])) + math.sin(r[2])) + math.sin(r[3]))
    c = f32(((math.cos(r[0]) + math.cos(r[1])) + math.cos(r[2])) + math.cos(r[3]))
    return int(f32((s * s + c * c) / 2.0))


def digest(f):
    """FNV-1a of each result as four little-endian bytes, row by row."""
    h = 14695981039346656037
    for y in range(480):
        for x in range(640):
            for byte in struct.pack("<i", f(x, y)):
                h = ((h ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    if sys.argv[1:] == ["--digests"]:
        for f in (intensite, intensite0, intensite2, intensite3):
            print(f.__name__, digest(f), flush=True)
        return

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "intensite_field.txt")
    with open(path, "w", newline="\n") as out:
        for y in range(1, 200):
            out.write("".join("%x" % intensite(x, y) for x in range(1, 300)) + "\n")


if __name__ == "__main__":
    main()
