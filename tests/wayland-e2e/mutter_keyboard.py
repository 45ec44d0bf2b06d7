#!/usr/bin/python3
# Gives headless mutter's seat a keyboard: a remote desktop session of mutter's own D-Bus
# interface adds virtual input devices, and its first key press makes the keyboard known.
# Without a keyboard a Wayland program cannot get the focus that copying needs (mutter has
# no data-control protocol). The session lasts as long as this program runs; it prints
# "keyboard" once the keyboard is there.
import time

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.RemoteDesktop"
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, arguments=None, reply=None):
    return bus.call_sync(NAME, path, interface, method, arguments,
                         GLib.VariantType(reply) if reply else None, 0, 5000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", NAME, "CreateSession", reply="(o)").unpack()[0]
call(session, NAME + ".Session", "Start")
for pressed in (True, False):  # left shift
    call(session, NAME + ".Session", "NotifyKeyboardKeycode", GLib.Variant("(ub)", (42, pressed)))
print("keyboard", flush=True)
time.sleep(100000)
