#!/usr/bin/python3
"""numora as screen readers find it, driven as a user and other programs would.

    atspi_e2e.py bus NUMORA XTOOL [ORCA_LOG_DIR]
        On a display (DISPLAY) inside a D-Bus session with the AT-SPI bus: through the
        AT-SPI client library, the application, its frame and its ten rows; the
        announcement (and the notification Orca 43 speaks) of a copied text's result;
        nothing for a copy marked secret; "copied 42" for a clicked row; then, with
        ORCA_LOG_DIR, Orca itself speaking a result while a GTK dialog (zenity) holds
        the focus; numora on one thread throughout; and a right click that ends numora
        with status 0.
    atspi_e2e.py nobus NUMORA
        With no session bus at all: numora starts, evaluates a copy (clicking its row
        copies the value back) and a right click ends it with status 0.
    atspi_e2e.py wayland NUMORA WLPOINTER WIDTH HEIGHT
        The checks of "bus" for numora's native Wayland window (no secret copy, no Orca),
        on a compositor of one output WIDTH x HEIGHT logical pixels: copies by wl-copy,
        pastes by wl-paste, clicks by numora-wlpointer, where AT-SPI says the rows are.

Every wait has a limit; every program started here is stopped on the way out."""
import os
import re
import subprocess
import sys
import tempfile
import time

started = []


def fail(message):
    print("a11y-e2e: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def launch(args, **kw):
    process = subprocess.Popen(args, **kw)
    started.append(process)
    return process


def copy_text(text):
    # xclip stays in the background as the owner until another program copies.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
                   timeout=5)


def clipboard():
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                          timeout=5).stdout.decode()


def click(x, y, button):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True,
                   timeout=5)


def on_wayland(wlpointer, width, height):
    """Copies, pastes and clicks as Wayland programs do them, in place of X11's."""
    global copy_text, clipboard, click

    def wl_copy(text):
        # wl-copy serves the text in the foreground until another copy replaces it.
        launch(["wl-copy", "--foreground", "--", text])

    def wl_paste():
        return subprocess.run(["wl-paste", "--no-newline"], capture_output=True,
                              timeout=5).stdout.decode()

    def wl_click(x, y, button):
        subprocess.run([wlpointer, width, height, "move", str(x), str(y), "press", str(button),
                        "release", str(button)], check=True, timeout=10)

    copy_text, clipboard, click = wl_copy, wl_paste, wl_click


def until(predicate, seconds, pump=lambda: None):
    end = time.monotonic() + seconds
    while True:
        pump()
        if predicate():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.02)


def ends_cleanly(process, what):
    try:
        status = process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        fail(what + ": numora did not end within 5 s")
    if status != 0:
        fail(what + ": numora ended with status %d" % status)


def window_geometry():
    """The client area's top-left corner of numora's window (class numora), from xdotool."""
    found = subprocess.run(["xdotool", "search", "--sync", "--class", "^numora$"], capture_output=True,
                           timeout=5).stdout.split()
    if not found:
        fail("no numora window")
    out = subprocess.run(["xdotool", "getwindowgeometry", found[0]], capture_output=True,
                         timeout=5).stdout.decode()
    match = re.search(r"Position: (-?\d+),(-?\d+)", out)
    if not match:
        fail("no geometry: " + out)
    return int(match.group(1)), int(match.group(2))


def no_bus(numora):
    for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
        os.environ.pop(name, None)
    os.environ["XDG_RUNTIME_DIR"] = tempfile.mkdtemp()
    program = launch([numora])
    x, y = window_geometry()
    copy_text("6*7")
    # A click on the first row copies what it shows, once the value is there.
    if not until(lambda: (click(x + 20, y + 6, 1), clipboard())[1] == "42", 5):
        fail("no bus: the first row did not copy 42 (clipboard: %r)" % clipboard())
    threads = len(os.listdir("/proc/%d/task" % program.pid))
    if threads != 1:
        fail("no bus: numora runs %d threads" % threads)
    click(x + 20, y + 6, 3)
    ends_cleanly(program, "no bus")
    print("a11y-e2e: no session bus: numora starts, evaluates, copies a row and quits")


def with_bus(numora, xtool, orca_dir, backend=()):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    context = GLib.MainContext.default()

    def pump():
        while context.pending():
            context.iteration(False)

    heard = []  # ("announcement" | "notification", text), in order

    def on_event(event):
        try:
            if event.type.startswith("object:announcement"):
                heard.append(("announcement", str(event.any_data)))
            elif (event.type.startswith("object:state-changed:showing") and event.detail1 == 1
                  and event.source.get_role() == Atspi.Role.NOTIFICATION):
                heard.append(("notification", event.source.get_name()))
        except Exception as error:  # a dead source: note it, the check below fails
            heard.append(("error", str(error)))

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:announcement")
    listener.register("object:state-changed:showing")

    program = launch([numora, *backend])

    def application(name="numora"):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        return None

    if not until(lambda: application() is not None, 10, pump):
        fail("numora did not appear among the accessible applications")
    app = application()
    frames = [app.get_child_at_index(i) for i in range(app.get_child_count())]
    frames = [f for f in frames if f.get_role() == Atspi.Role.FRAME]
    if len(frames) != 1 or frames[0].get_name() != "numora":
        fail("the application has no one frame named numora: %r" % [f.get_name() for f in frames])
    frame = frames[0]

    def rows():
        out = []
        for i in range(frame.get_child_count()):
            row = frame.get_child_at_index(i)
            out.append(row.get_text(0, row.get_character_count()) if "Text" in row.get_interfaces() else None)
        return out

    if rows() != [""] * 10:
        fail("the ten rows are not ten empty texts at start: %r" % rows())

    def expect(what, phrases, seconds=5):
        wanted = [(kind, p) for p in phrases for kind in ("announcement", "notification")]
        if not until(lambda: sorted(heard) == sorted(wanted), seconds, pump):
            fail("%s: heard %r, wanted %r" % (what, heard, wanted))
        heard.clear()

    copy_text("6*7")
    expect("a copied 6*7", ["42"])
    if rows() != ["42"] + [""] * 9:
        fail("after 6*7 the rows are %r" % rows())
    # GLib and the bridge run in numora's one thread.
    threads = len(os.listdir("/proc/%d/task" % program.pid))
    if threads != 1:
        fail("with the bus numora runs %d threads" % threads)

    # A secret copy says nothing: the next copy's value is the next thing heard.
    if xtool:
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as secret:
            secret.write("1+1")
        owner = launch([xtool, "own", "secret", secret.name], stdout=subprocess.PIPE)
        if not owner.stdout.readline().startswith(b"owned"):
            fail("numora-xtool did not take the clipboard")
        until(lambda: False, 0.5, pump)
    copy_text("1+2")
    expect("a secret copy, then 1+2" if xtool else "a copied 1+2", ["3"])
    if rows() != ["42", "3"] + [""] * 8:
        fail("after the secret and 1+2 the rows are %r" % rows())

    # A click on the first row, where AT-SPI says it is.
    first = frame.get_child_at_index(0).get_extents(Atspi.CoordType.SCREEN)
    click(first.x + 3, first.y + first.height // 2, 1)
    expect("a click on the first row", ["copied 42"])
    if clipboard() != "42":
        fail("the click copied %r" % clipboard())

    if orca_dir:
        log = os.path.join(orca_dir, "orca.log")
        focus = launch(["zenity", "--info", "--text", "The program the user works in"],
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not until(lambda: application("zenity") is not None, 10, pump):
            fail("the dialog did not appear among the accessible applications")
        orca = launch(["orca", "--replace", "--debug-file", log, "-u", orca_dir],
                      stdin=subprocess.DEVNULL, stdout=open(log + ".out", "w"), stderr=subprocess.STDOUT)

        # Orca writes its log through a buffer, which only its end is sure to flush: it
        # is ended (SIGTERM, on which it shuts down in order) once it has had the
        # result, and its speech read afterwards. Its settings file is written just
        # before it starts to listen.
        if not until(lambda: os.path.exists(os.path.join(orca_dir, "user-settings.conf")), 20,
                     pump):
            fail("Orca did not start within 20 s")
        until(lambda: False, 1, pump)
        heard.clear()
        copy_text("5*5")
        expect("a copied 5*5 while Orca runs", ["25"])
        until(lambda: False, 1, pump)
        orca.terminate()
        try:
            orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            fail("Orca did not end within 10 s of SIGTERM")
        with open(log, errors="replace") as f:
            speech = [line.strip() for line in f if "SPEECH OUTPUT" in line]
        spoken = [line for line in speech if re.search(r"notification 25\b", line)]
        if not spoken:
            fail("Orca did not speak the result 25; it said:\n" + "\n".join(speech))
        print("a11y-e2e: Orca: " + spoken[0])
        focus.terminate()

    first = frame.get_child_at_index(0).get_extents(Atspi.CoordType.SCREEN)
    click(first.x + 3, first.y + first.height // 2, 3)
    ends_cleanly(program, "with the AT-SPI bus")
    print("a11y-e2e: AT-SPI: the frame, its ten rows, each result, %sthe copied row heard; "
          "numora quits cleanly" % ("no secret and " if xtool else ""))


def main():
    try:
        if len(sys.argv) >= 3 and sys.argv[1] == "nobus":
            no_bus(sys.argv[2])
        elif len(sys.argv) == 6 and sys.argv[1] == "wayland":
            on_wayland(*sys.argv[3:6])
            with_bus(sys.argv[2], None, None, ["--backend", "wayland"])
        elif len(sys.argv) >= 4 and sys.argv[1] == "bus":
            with_bus(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None)
        else:
            print(__doc__, file=sys.stderr)
            sys.exit(2)
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    process.kill()


if __name__ == "__main__":
    main()
