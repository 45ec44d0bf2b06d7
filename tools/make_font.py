#!/usr/bin/env python3
"""Regenerates assets/font.bmp, the glyph grid of numora's character screen.

The glyphs come from the X11 misc-fixed 5x8 font in its ISO 8859-1 encoding (public
domain; Debian ships it in xfonts-base as /usr/share/fonts/X11/misc/5x8-ISO8859-1.pcf.gz).
The PCF file is read here directly, so nothing beyond Python is needed.

The result is a 128 x 128 BMP of 1 bit per pixel: a 16 x 16 grid of 8 x 8 cells, the
cell of byte b at column b % 16, row b // 16. Each glyph sits in the left 6 x 8 pixels of
its cell. Printable ASCII (0x21-0x7E) and printable Latin-1 (0xA1-0xFF) are drawn; every
other cell is plain background. The background is the screen's own clear colour
(red 0x7F, green 0x9F, blue 0x00), so glyph backgrounds vanish on the screen; the ink is
dark so the text reads well at 1:1.

Two glyphs are drawn here instead of taken from the source: in misc-fixed the full stop
is a three-pixel cross, so "6.283" reads as "6+283". The full stop becomes a 2 x 2 dot on
the baseline and the comma the same dot with a tail below it, unlike each other and
unlike "+"; every other glyph is the source's.

Usage: tools/make_font.py [PCF_FILE [OUTPUT_BMP]]
"""

import gzip
import os
import struct
import sys

DEFAULT_SOURCE = "/usr/share/fonts/X11/misc/5x8-ISO8859-1.pcf.gz"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets",
                              "font.bmp")

BACKGROUND = (0x00, 0x9F, 0x7F)  # blue, green, red: COLORREF 0x9F7F
INK = (0x08, 0x18, 0x10)         # near black with the screen's green cast

GRID = 16
CELL = 8
GLYPH_WIDTH = 6
SIZE = GRID * CELL

# PCF table types and format bits.
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1
PCF_BYTE_MSB = 1 << 2
PCF_BIT_MSB = 1 << 3
PCF_COMPRESSED_METRICS = 0x100


class Reader:
    """Reads one PCF table, honouring its byte order."""

    def __init__(self, data, offset):
        self.data = data
        self.pos = offset
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.pos += 4
        self.order = ">" if self.format & PCF_BYTE_MSB else "<"

    def read(self, code):
        fmt = self.order + code
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]


def read_pcf(path):
    """Returns (ascent, {code: (metrics, rows)}) where rows are lists of 0/1 pixels."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x01fcp":
        raise SystemExit(f"{path}: not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset

    # Font ascent, from the accelerators.
    accel = Reader(data, tables.get(PCF_BDF_ACCELERATORS, tables[PCF_ACCELERATORS]))
    accel.pos += 8  # eight one-byte flags
    ascent = accel.read("i")

    r = Reader(data, tables[PCF_METRICS])
    metrics = []
    if r.format & PCF_COMPRESSED_METRICS:
        n = r.read("H")
        for _ in range(n):
            lsb, rsb, width, asc, desc = (b - 0x80 for b in r.read("5B"))
            metrics.append((lsb, rsb, width, asc, desc))
    else:
        n = r.read("I")
        for _ in range(n):
            lsb, rsb, width, asc, desc, _attr = r.read("hhhhhH")
            metrics.append((lsb, rsb, width, asc, desc))

    r = Reader(data, tables[PCF_BITMAPS])
    glyph_count = r.read("I")
    offsets = [r.read("I") for _ in range(glyph_count)]
    sizes = [r.read("I") for _ in range(4)]
    pad = 1 << (r.format & 3)
    msb_bits = bool(r.format & PCF_BIT_MSB)
    if (r.format >> 4) & 3:
        raise SystemExit(f"{path}: scan units other than bytes are not handled")
    bits = data[r.pos:r.pos + sizes[r.format & 3]]

    r = Reader(data, tables[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, _default = r.read("hhhhh")
    columns = max2 - min2 + 1
    indices = [r.read("H") for _ in range(columns * (max1 - min1 + 1))]

    glyphs = {}
    for code in range(256):
        byte1, byte2 = code >> 8, code & 0xFF
        if not (min1 <= byte1 <= max1 and min2 <= byte2 <= max2):
            continue
        index = indices[(byte1 - min1) * columns + (byte2 - min2)]
        if index == 0xFFFF:
            continue
        lsb, rsb, _width, asc, desc = metrics[index]
        ink_width = rsb - lsb
        stride = (ink_width + 7) // 8
        stride = (stride + pad - 1) // pad * pad
        rows = []
        for y in range(asc + desc):
            row = []
            for x in range(ink_width):
                byte = bits[offsets[index] + y * stride + x // 8]
                bit = 7 - x % 8 if msb_bits else x % 8
                row.append((byte >> bit) & 1)
            rows.append(row)
        glyphs[code] = ((lsb, asc), rows)
    return ascent, glyphs


# Glyphs drawn here, as rows of the 6 x 8 glyph, top first ("#" is ink). Row 6 is the
# baseline: the bottom row of the digits; row 7 is below it.
OWN_GLYPHS = {
    ord("."): ["......",
               "......",
               "......",
               "......",
               "......",
               ".##...",
               ".##...",
               "......"],
    ord(","): ["......",
               "......",
               "......",
               "......",
               "......",
               "..##..",
               "..##..",
               ".#...."],
}


def wanted(code):
    return 0x21 <= code <= 0x7E or 0xA1 <= code <= 0xFF


def build_grid(ascent, glyphs):
    """The 128 x 128 picture as rows of 0/1, top row first."""
    picture = [[0] * SIZE for _ in range(SIZE)]
    for code, ((lsb, asc), rows) in glyphs.items():
        if not wanted(code):
            continue
        left = (code % GRID) * CELL
        top = (code // GRID) * CELL
        for y, row in enumerate(rows):
            py = ascent - asc + y
            for x, on in enumerate(row):
                px = lsb + x
                if not on:
                    continue
                if not (0 <= px < GLYPH_WIDTH and 0 <= py < CELL):
                    raise SystemExit(f"glyph 0x{code:02X} does not fit its 6 x 8 cell")
                picture[top + py][left + px] = 1
    for code, rows in OWN_GLYPHS.items():
        left = (code % GRID) * CELL
        top = (code // GRID) * CELL
        for y in range(CELL):
            for x in range(CELL):
                picture[top + y][left + x] = int(x < GLYPH_WIDTH and rows[y][x] == "#")
    return picture


def write_bmp(path, picture):
    """A 1-bit bottom-up BMP with a two-entry colour table: 0 background, 1 ink."""
    stride = SIZE // 8  # 128 pixels: whole 32-bit words, so no row padding
    rows = bytearray()
    for y in reversed(range(SIZE)):
        for x0 in range(0, SIZE, 8):
            byte = 0
            for x in range(8):
                byte = byte << 1 | picture[y][x0 + x]
            rows.append(byte)
    table = bytes(BACKGROUND) + b"\0" + bytes(INK) + b"\0"
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 1, 0, stride * SIZE, 2835, 2835, 2, 0)
    with open(path, "wb") as f:
        f.write(header + info + table + rows)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    output = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    ascent, glyphs = read_pcf(source)
    missing = [f"0x{c:02X}" for c in range(256) if wanted(c) and c not in glyphs]
    if missing:
        print("no glyph in the source for", " ".join(missing), file=sys.stderr)
    write_bmp(output, build_grid(ascent, glyphs))
    print(f"wrote {os.path.normpath(output)}")


if __name__ == "__main__":
    main()
