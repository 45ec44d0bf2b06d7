#!/usr/bin/python3
"""A screenshot of an area of KWin's screen, as grim takes one on sway: KWin's own
ScreenShot2 interface on the session bus, which KWin answers any program when started with
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.

    kwin_screenshot.py X Y WIDTH HEIGHT OUT.ppm

The area is in logical pixels; the picture is at the output's own resolution (twice the
area's size at scale 2), written as a binary PPM. Exit status 1 when KWin gives none."""
import os
import sys

from gi.repository import Gio, GLib


def capture(x, y, width, height):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    handle = fds.append(write_end)
    os.close(write_end)
    options = {"native-resolution": GLib.Variant("b", True)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        GLib.Variant("(iiuua{sv}h)", (x, y, width, height, options, handle)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 5000, fds, None)
    del fds  # KWin has its own copy of the write end; ours closes, so that EOF comes
    info = reply.unpack()[0]
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    return info, data


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    try:
        info, data = capture(x, y, width, height)
    except GLib.Error as error:
        print("kwin_screenshot: " + error.message, file=sys.stderr)
        sys.exit(1)
    w, h, stride = info.get("width", 0), info.get("height", 0), info.get("stride", 0)
    # The raw picture is a QImage's: 32 bits a pixel, blue first in memory (RGB32 and the
    # ARGB32 formats alike).
    if info.get("type") != "raw" or w <= 0 or h <= 0 or stride < 4 * w or len(data) < stride * h:
        print("kwin_screenshot: no picture: %r, %d bytes" % (info, len(data)), file=sys.stderr)
        sys.exit(1)
    rgb = bytearray(3 * w * h)
    for row in range(h):
        line = data[row * stride:row * stride + 4 * w]
        out = rgb[3 * w * row:3 * w * (row + 1)]
        out[0::3], out[1::3], out[2::3] = line[2::4], line[1::4], line[0::4]
        rgb[3 * w * row:3 * w * (row + 1)] = out
    with open(sys.argv[5], "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(rgb)


if __name__ == "__main__":
    main()
