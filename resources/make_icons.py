#!/usr/bin/env python3
"""Makes the program's icon from its own picture: a square of the painted field around the five
sources, read from the checked-in field (tests/data/intensite_field.txt), in the kit's palette.

Writes into OUT_DIR:
  icon-N.png        for N in 16, 32, 48, 128, 256 (the desktop's hicolor icons)
  intrf5tr.ico      16, 20, 24, 28, 32, 40, 48, 56 and 64 as 32-bit bitmaps, 256 as a 32-bit
                    PNG (the Windows executable's: each size Windows asks for from 100 % to
                    250 %)
  icon_argb.inc     16, 32 and 48 as a C array of width, height, then 0xAARRGGBB pixels, row by
                    row: the layout of X11's _NET_WM_ICON

Each icon is a square of the field centred on (140, 100), among the sources: 128 shows 128 x 128
field pixels as they are, 256 the same with each pixel a 2 x 2 block; 64, 56, 48, 40, 32, 28,
24, 20 and 16 show 128, 112, 96, 120, 96, 112, 96, 80 and 64 field pixels across, each icon pixel
the colour most of its 2 x 2, 3 x 3 or 4 x 4 block has.
Every icon pixel is one of the picture's own colours.

Usage: make_icons.py FIELD_TXT OUT_DIR
"""
import os
import struct
import sys
import zlib

PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
    (128, 128, 0), (192, 192, 192), (128, 128, 128), (128, 128, 255), (128, 255, 128),
    (128, 255, 255), (255, 128, 128), (255, 128, 255), (255, 255, 0), (255, 255, 255),
]
# The field pixel the icons are centred on, and how many field pixels each size shows across.
CENTRE_X, CENTRE_Y = 140, 100
SHOWN = {16: 64, 20: 80, 24: 96, 28: 112, 32: 96, 40: 120, 48: 96, 56: 112, 64: 128, 128: 128,
         256: 128}
# The desktop's hicolor icons, and the sizes in the Windows executable's icon.
HICOLOR = (16, 32, 48, 128, 256)
WINDOWS = (16, 20, 24, 28, 32, 40, 48, 56, 64)


def read_field(path):
    with open(path) as f:
        rows = [line.strip() for line in f if line.strip()]
    if len(rows) != 199 or any(len(r) != 299 for r in rows):
        sys.exit(f"{path}: expected 199 rows of 299 hex digits")
    # rows[y - 1][x - 1] is field pixel (x, y).
    return [[int(ch, 16) for ch in row] for row in rows]


def square(field, size):
    left, top = CENTRE_X - size // 2, CENTRE_Y - size // 2
    return [[field[top + j - 1][left + i - 1] for i in range(size)] for j in range(size)]


def scaled(indices, size):
    """indices (n x n) as size x size: repeated when size > n, else each block's most common
    colour (ties to the lowest index)."""
    n = len(indices)
    if size >= n:
        k = size // n
        return [[indices[j // k][i // k] for i in range(size)] for j in range(size)]
    k = n // size
    out = []
    for j in range(size):
        row = []
        for i in range(size):
            counts = [0] * 16
            for dj in range(k):
                for di in range(k):
                    counts[indices[j * k + dj][i * k + di]] += 1
            row.append(max(range(16), key=lambda c: (counts[c], -c)))
        out.append(row)
    return out


def png(indices, rgba=False):
    """A palette PNG, or with `rgba` an 8-bit RGBA one: what a 32-bit icon entry must hold."""
    size = len(indices)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    if rgba:
        raw = b"".join(b"\0" + b"".join(bytes(PALETTE[c]) + b"\xff" for c in row)
                       for row in indices)
        header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    raw = b"".join(b"\0" + bytes(row) for row in indices)
    plte = b"".join(bytes(c) for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", plte)
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico_bitmap(indices):
    """A 32-bit icon image: the info header (height doubled for the mask), bottom-up BGRA rows,
    then the all-opaque AND mask, rows padded to 4 bytes."""
    size = len(indices)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         size * size * 4 + size * mask_row, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, 255)) for row in reversed(indices)
                      for r, g, b in (PALETTE[c] for c in row))
    return header + pixels + b"\0" * (size * mask_row)


def ico(images):
    """images: (size, bytes) pairs; a size of 256 is written as 0 in the directory."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def argb_inc(icons):
    lines = ["// Made by resources/make_icons.py from the program's picture; do not edit."]
    for indices in icons:
        size = len(indices)
        lines.append(f"{size}, {size},")
        for row in indices:
            lines.append(" ".join("0x%08X," % (0xFF000000 | r << 16 | g << 8 | b)
                                  for r, g, b in (PALETTE[c] for c in row)))
    return "\n".join(lines) + "\n"


def write(path, data):
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode) as f:
        f.write(data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    field = read_field(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    icons = {n: scaled(square(field, shown), n) for n, shown in SHOWN.items()}
    for n in HICOLOR:
        write(os.path.join(out, f"icon-{n}.png"), png(icons[n]))
    write(os.path.join(out, "intrf5tr.ico"),
          ico([(n, ico_bitmap(icons[n])) for n in WINDOWS] + [(256, png(icons[256], rgba=True))]))
    write(os.path.join(out, "icon_argb.inc"), argb_inc([icons[n] for n in (16, 32, 48)]))


if __name__ == "__main__":
    main()
