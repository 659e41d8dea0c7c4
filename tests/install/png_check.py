# SPDX-License-Identifier: Zlib
"""Reads PNG files as any decoder would, without an image library: the
signature, every chunk's CRC, the header, the zlib stream (with its Adler-32)
and the rows it holds.

    png_check.py WIDTHxHEIGHT FILE...
"""
import struct
import sys
import zlib


def check(path, width, height):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "no PNG signature"
    at, chunks = 8, []
    while at < len(data):
        if at + 12 > len(data):
            return "a chunk is cut short"
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            return f"the CRC of {kind.decode()} is wrong"
        chunks.append((kind, body))
        at += 12 + length
    kinds = [k for k, _ in chunks]
    if kinds[0] != b"IHDR" or kinds[-1] != b"IEND" or b"IDAT" not in kinds:
        return f"chunks {kinds}"
    w, h, depth, colour, method, filtering, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (w, h) != (width, height) or (depth, colour, method, filtering, interlace) != (8, 2, 0, 0, 0):
        return f"header {w}x{h} depth {depth} colour type {colour}"
    try:
        # decompress checks the Adler-32 at the stream's end.
        raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    except zlib.error as e:
        return f"zlib: {e}"
    if len(raw) != h * (1 + 3 * w):
        return f"{len(raw)} bytes of rows, not {h * (1 + 3 * w)}"
    if any(raw[y * (1 + 3 * w)] != 0 for y in range(h)):
        return "a row with a filter"
    return None


def main():
    w, h = map(int, sys.argv[1].split("x"))
    bad = 0
    for path in sys.argv[2:]:
        fault = check(path, w, h)
        if fault:
            print(f"png_check: {path}: {fault}", file=sys.stderr)
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
