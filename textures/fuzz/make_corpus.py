#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""Writes the fuzz seed corpus: valid 8-, 24- and 32-bit images and broken ones."""
import os
import struct
import sys


def tga(width, height, depth, body, id_length=0, cmap=(0, 0, 0, 0), image_type=2):
    cmap_type, first, length, entry = cmap
    head = struct.pack("<BBBHHBHHHHBB", id_length, cmap_type, image_type, first, length, entry,
                       0, 0, width, height, depth, 0)
    return head + bytes(body)


def palette():
    return bytes((3 * k + c) % 256 for k in range(256) for c in range(3))


def seeds():
    pal = palette()
    yield "pal_2x1.tga", tga(2, 1, 8, pal + bytes([0, 1]), cmap=(1, 0, 256, 24), image_type=1)
    yield "pal_4x4.tga", tga(4, 4, 8, pal + bytes(range(0, 256, 16)), cmap=(1, 0, 256, 24), image_type=1)
    yield "rgb24_3x2.tga", tga(3, 2, 24, range(1, 19))
    yield "rgb24_9x1.tga", tga(9, 1, 24, range(27))
    yield "rgb24_11x3.tga", tga(11, 3, 24, [(7 * i + 1) % 256 for i in range(99)])
    yield "rgba32_2x2.tga", tga(2, 2, 32, range(1, 17))
    yield "d40_3x2.tga", tga(3, 2, 40, range(30))
    yield "d16_2x1.tga", tga(2, 1, 16, [1, 2, 3, 4])
    yield "id_24.tga", tga(1, 1, 24, [7, 7, 7, 1, 2, 3], id_length=3)
    yield "cut_header.tga", tga(2, 2, 24, [])[:10]
    yield "cut_palette.tga", tga(2, 1, 8, pal[:500])
    yield "cut_pixels.tga", tga(2, 2, 32, range(10))
    yield "huge_18b.tga", tga(65535, 65535, 32, [])
    yield "huge_pal.tga", tga(65535, 65535, 8, pal)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
