#!/usr/bin/env python3
"""Draws numora's application icon: a few result rows on the screen's own colour.

The picture is the calculator's screen in small: the screen colour in a dark frame, with
three results drawn in the glyphs of assets/font.bmp (enlarged block for block, as the
window itself is at a higher scale) and the hover underline under the middle one. At 16
and 24 pixels glyphs would be noise, so the rows are plain bars there.

Writes, from assets/font.bmp:
  assets/icons/numora-SIZE.png   SIZE 16, 24, 32, 48, 64, 128, 256 (the hicolor sizes)
  assets/icons/numora.svg        the 256-pixel drawing as squares, for any size
  assets/icons/numora.ico        16 to 64 as 32-bit bitmaps, 256 as PNG (Windows resource)
  src/platform/icon_data.h       the window icon's sizes as colour runs, for X11

Only the standard library is used (zlib for PNG). Usage: tools/make_icon.py
"""

import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FONT = os.path.join(ROOT, "assets", "font.bmp")
ICONS = os.path.join(ROOT, "assets", "icons")
DATA = os.path.join(ROOT, "src", "platform", "icon_data.h")

PNG_SIZES = [16, 24, 32, 48, 64, 128, 256]
ICO_BITMAP_SIZES = [16, 24, 32, 48, 64]
WINDOW_SIZES = [16, 32, 48, 64, 128]

# 0xAARRGGBB
CLEAR = 0x00000000
SCREEN = 0xFF7F9F00  # the screen's colour, COLORREF 0x9F7F
INK = 0xFF101808     # the font's ink

RESULTS = ["14", "3.14", "0.5"]
UNDERLINED = 1


def read_font(path):
    """The 128 x 128 glyph grid as rows of booleans (ink), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _planes, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 1 or width != 128 or abs(height) != 128:
        raise SystemExit(f"{path}: expected the 1-bit 128 x 128 font that make_font.py writes")
    stride = (width + 31) // 32 * 4
    rows = []
    for y in range(128):
        source = 127 - y if height > 0 else y
        row = data[offset + source * stride:offset + (source + 1) * stride]
        rows.append([bool(row[x // 8] >> (7 - x % 8) & 1) for x in range(128)])
    return rows


def glyph_ink(font, byte, x, y):
    return font[(byte // 16) * 8 + y][(byte % 16) * 8 + x]


def draw(size, font):
    """The icon at one size: rows of 0xAARRGGBB, top first."""
    picture = [[CLEAR] * size for _ in range(size)]
    inset = size // 16
    frame = max(1, size // 32)

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(size, y1)):
            for x in range(max(0, x0), min(size, x1)):
                picture[y][x] = colour

    fill(inset, inset, size - inset, size - inset, INK)
    fill(inset + frame, inset + frame, size - inset - frame, size - inset - frame, SCREEN)
    inner = size - 2 * inset - 2 * frame
    scale = inner // 26
    if scale == 0:
        # Bars for the rows: the longest for the middle row, which is underlined.
        left = inset + frame + 1
        for row, length in enumerate([inner // 3, inner - 3, inner // 2]):
            top = inset + frame + 1 + row * (inner // 3)
            fill(left, top, left + length, top + max(1, inner // 8), INK)
        return picture
    left = top = inset + frame + scale
    for row, text in enumerate(RESULTS):
        for column, char in enumerate(text):
            for gy in range(8):
                for gx in range(6):
                    if glyph_ink(font, ord(char), gx, gy):
                        x = left + (column * 6 + gx) * scale
                        y = top + (row * 8 + gy) * scale
                        fill(x, y, x + scale, y + scale, INK)
        if row == UNDERLINED:
            y = top + (row * 8 + 7) * scale
            fill(inset + frame, y, size - inset - frame, y + scale, INK)
    return picture


def png(picture):
    size = len(picture)
    raw = bytearray()
    for row in picture:
        raw.append(0)  # no filter
        for p in row:
            raw += bytes([(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, (p >> 24) & 0xFF])

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bitmap(picture):
    """One ICO entry as a 32-bit bitmap: header of twice the height, BGRA rows bottom-up,
    then the AND mask (set where transparent), rows padded to 32 bits."""
    size = len(picture)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(picture):
        for p in row:
            pixels += bytes([p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, (p >> 24) & 0xFF])
    mask = bytearray()
    stride = (size + 31) // 32 * 4
    for row in reversed(picture):
        line = bytearray(stride)
        for x, p in enumerate(row):
            if (p >> 24) == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + mask


def ico(pictures):
    entries = [(size, ico_bitmap(pictures[size])) for size in ICO_BITMAP_SIZES]
    entries.append((256, png(pictures[256])))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, body in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
    for _size, body in entries:
        out += body
    return out


def svg(picture):
    """The 256-pixel drawing, whose shapes all lie on an 8-pixel grid, as squares."""
    grid = 8
    cells = len(picture) // grid
    names = {SCREEN: "#7f9f00", INK: "#101808"}
    rects = []
    for y in range(cells):
        x = 0
        while x < cells:
            colour = picture[y * grid][x * grid]
            end = x
            while end < cells and picture[y * grid][end * grid] == colour:
                end += 1
            if colour != CLEAR:
                rects.append(f'<rect x="{x * grid}" y="{y * grid}" width="{(end - x) * grid}" '
                             f'height="{grid}" fill="{names[colour]}"/>')
            x = end
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 256 256" shape-rendering="crispEdges">\n'
            '<title>numora</title>\n' + "\n".join(rects) + "\n</svg>\n")


def runs(picture, palette):
    """Run-length bytes: (count 1..255, palette index) pairs, row after row."""
    flat = [p for row in picture for p in row]
    out = []
    i = 0
    while i < len(flat):
        j = i
        while j < len(flat) and j - i < 255 and flat[j] == flat[i]:
            j += 1
        out += [j - i, palette.index(flat[i])]
        i = j
    return out


def header(pictures):
    palette = [CLEAR, SCREEN, INK]
    lines = ["// The window icon of numora in the sizes the X11 window offers, as colour runs.",
             "// Made by tools/make_icon.py, with the icons in assets/icons; do not edit.",
             "#pragma once", "", "#include <cstdint>", "",
             "namespace numora::platform::icon {", "",
             "constexpr std::uint32_t palette[] = {" +
             ", ".join(f"0x{c:08X}" for c in palette) + "};", ""]
    for size in WINDOW_SIZES:
        data = runs(pictures[size], palette)
        lines.append(f"// {size} x {size}: (count, palette index) pairs, rows top down.")
        lines.append(f"constexpr unsigned char runs{size}[] = {{")
        for start in range(0, len(data), 24):
            lines.append("    " + ", ".join(str(v) for v in data[start:start + 24]) + ",")
        lines.append("};")
        lines.append("")
    lines.append("struct Size {")
    lines.append("    int size;")
    lines.append("    const unsigned char* runs;")
    lines.append("    unsigned long length;")
    lines.append("};")
    lines.append("constexpr Size sizes[] = {" +
                 ", ".join(f"{{{s}, runs{s}, sizeof runs{s}}}" for s in WINDOW_SIZES) + "};")
    lines.append("")
    lines.append("} // namespace numora::platform::icon")
    return "\n".join(lines) + "\n"


def main():
    font = read_font(FONT)
    pictures = {size: draw(size, font) for size in PNG_SIZES}
    os.makedirs(ICONS, exist_ok=True)
    for size in PNG_SIZES:
        with open(os.path.join(ICONS, f"numora-{size}.png"), "wb") as f:
            f.write(png(pictures[size]))
    with open(os.path.join(ICONS, "numora.svg"), "w") as f:
        f.write(svg(pictures[256]))
    with open(os.path.join(ICONS, "numora.ico"), "wb") as f:
        f.write(ico(pictures))
    with open(DATA, "w") as f:
        f.write(header(pictures))
    print(f"wrote {os.path.relpath(ICONS, ROOT)} and {os.path.relpath(DATA, ROOT)}")


if __name__ == "__main__":
    main()
