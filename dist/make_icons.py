#!/usr/bin/env python3
"""Makes the programs' desktop icons (dist/icons) from their tool-button pictures in
Graphics/CorvaneGlyfs/bitmaps: fuchsia becomes transparent, and each icon comes at 24 and 48
pixels (doubled without smoothing, as the pictures are drawn pixel by pixel). The build
installs the committed output; run this again only when a picture changes."""
import os
import struct
import zlib

ICONS = {"rosterly": "CO2_TELEPHONE", "linkprobe": "CO2_LIGHTNING_BOLT", "tidewell": "DB2_IMPORT_DATA"}


def read_rgb(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 2 and interlace == 0, "8-bit RGB pictures only"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows, prev, stride = [], bytearray(width * 3), width * 3
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = prev[x]
            c = prev[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, 3)])
        prev = line
    return rows


def write_rgba(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bitmaps = os.path.join(here, "..", "Graphics", "CorvaneGlyfs", "bitmaps")
    for program, glyph in ICONS.items():
        rows = read_rgb(os.path.join(bitmaps, "CVTBTN24S_%s.png" % glyph))
        rgba = [[(0, 0, 0, 0) if px == (255, 0, 255) else px + (255,) for px in row] for row in rows]
        write_rgba(os.path.join(here, "icons", "corvane-%s-24.png" % program), rgba)
        doubled = [[px for px in row for _ in (0, 1)] for row in rgba for _ in (0, 1)]
        write_rgba(os.path.join(here, "icons", "corvane-%s-48.png" % program), doubled)


if __name__ == "__main__":
    main()
