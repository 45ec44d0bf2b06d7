// What the X11 benchmarks share: a client of their own that takes CLIPBOARD and serves
// numora's reads of it (large texts in INCR pieces), starts numora and waits for its
// window, and reads the program's memory from /proc.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace numora::benchx11 {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline Display* display = nullptr;
inline Window owner = 0; // the hidden window that owns CLIPBOARD for us
inline Atom clipboard = 0, targets = 0, utf8 = 0, incr = 0;
inline std::string offered; // what we have on the clipboard

// Texts above this go out in INCR pieces of this size.
inline constexpr std::size_t piece = 256 * 1024;

// Pieces of the offered text still going out to a reader, by its window and property.
struct Transfer {
    Atom type = 0;
    std::size_t offset = 0;
};
inline std::map<std::pair<Window, Atom>, Transfer> transfers;

// Opens the display, makes the owner window and names the atoms; watches the root for
// windows being mapped (waitForNumora). Says why on standard error when it cannot.
inline bool connect(const char* program)
{
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open display\n", program);
        return false;
    }
    Window root = DefaultRootWindow(display);
    owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, owner, PropertyChangeMask);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    incr = XInternAtom(display, "INCR", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    return true;
}

// The file `name` in the folder of this program (argv[0]).
inline std::string besideThisProgram(const std::string& self, const std::string& name)
{
    const std::string folder = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
    return folder + "/" + name;
}

inline void reply(const XSelectionRequestEvent& r, Atom property)
{
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = r.requestor;
    event.xselection.selection = r.selection;
    event.xselection.target = r.target;
    event.xselection.time = r.time;
    event.xselection.property = property;
    XSendEvent(display, r.requestor, False, NoEventMask, &event);
}

// Answers what numora asks of our CLIPBOARD, large texts in INCR pieces, without waiting.
// Returns whether it answered a request for the text itself.
inline bool serve()
{
    bool gaveText = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            auto it = transfers.find({event.xproperty.window, event.xproperty.atom});
            if (it == transfers.end())
                continue;
            std::size_t n = std::min(piece, offered.size() - it->second.offset);
            XChangeProperty(display, it->first.first, it->first.second, it->second.type, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data() + it->second.offset),
                            static_cast<int>(n));
            it->second.offset += n;
            if (n == 0)
                transfers.erase(it);
            XFlush(display);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& r = event.xselectionrequest;
        Atom property = r.property == None ? r.target : r.property;
        if (r.target == targets) {
            Atom list[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 3);
            reply(r, property);
        } else if (r.target == utf8 || r.target == XA_STRING) {
            if (offered.size() <= piece) {
                XChangeProperty(display, r.requestor, property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered.data()),
                                static_cast<int>(offered.size()));
            } else {
                XSelectInput(display, r.requestor, PropertyChangeMask);
                long size = static_cast<long>(offered.size());
                XChangeProperty(display, r.requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                transfers[{r.requestor, property}] = Transfer{r.target, 0};
            }
            reply(r, property);
            gaveText = true;
        } else {
            reply(r, None);
        }
        XFlush(display);
    }
    return gaveText;
}

// Answers at once, as a program that owns the clipboard does, until numora has asked for
// the text or the limit has passed; whatever it asks before that (TARGETS) is answered
// without the delay of looking at its window in between.
inline void serveUntilTextAsked(Clock::time_point limit)
{
    while (!serve() && Clock::now() < limit) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 1);
    }
}

// The server's time now, from a property change on the owner window.
inline Time serverTime()
{
    Atom stamp = XInternAtom(display, "BENCH_TIME", False);
    XChangeProperty(display, owner, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    for (;;) {
        XEvent event;
        XWindowEvent(display, owner, PropertyChangeMask, &event);
        if (event.xproperty.atom == stamp)
            return event.xproperty.time;
    }
}

// Puts text on the clipboard: takes CLIPBOARD ownership at the server's current time.
inline void offer(const std::string& text)
{
    offered = text;
    transfers.clear();
    XSetSelectionOwner(display, clipboard, owner, serverTime());
    XFlush(display);
}

// Starts the program with no arguments, or with the one option and its value.
inline pid_t launch(const std::string& program, const char* option = nullptr,
                    const char* value = nullptr)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), option, value, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Whether a window class is numora's: "numora", or "Tesk" in builds from before the class
// took the program's name (the start-up benchmark measures against such builds).
inline bool isNumoraClass(const char* resClass)
{
    return resClass && (std::string(resClass) == "numora" || std::string(resClass) == "Tesk");
}

// numora's window, once it is mapped (class numora), within 10 s of started; 0 when it
// does not show. The root is no longer watched afterwards.
inline Window waitForNumora(Clock::time_point started)
{
    Window found = 0;
    while (!found && Clock::now() - started < 10s) {
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        XClassHint hint{};
        if (XGetClassHint(display, event.xmap.window, &hint)) {
            if (isNumoraClass(hint.res_class))
                found = event.xmap.window;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    return found;
}

// A field of /proc/PID/status in kB (VmRSS, VmHWM); -1 when there is none.
inline long statusKilobytes(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

} // namespace numora::benchx11
