// numora-xtool: the other programs of the X11 tests, as one small X client.
//
//   numora-xtool own MODE FILE   owns CLIPBOARD with the bytes of FILE until another
//                                program takes it. MODE says how it answers:
//                                  text      TARGETS, UTF8_STRING, STRING and TEXT
//                                  incr      the same, always in INCR pieces of 1 MiB,
//                                            as xclip sends them
//                                  string    STRING only (refuses UTF8_STRING and TEXT)
//                                  textonly  TEXT only, answered as type STRING
//                                  image     only image/png: no text at all
//                                  silent    never answers anything
//                                  secret    as text, and marks the copy as secret
//                                            (x-kde-passwordManagerHint: "secret")
//                                  hinted    as text, with the mark "other"
//                                  hintsilent as text, offers the mark but never
//                                            answers for it
//                                  slowsecret as secret, but answers the first TARGETS
//                                            request 1.5 s late
//                                  notargets as text, but refuses TARGETS
//                                  vanish    destroys its window and ends at the first
//                                            request, answering nothing
//                                  silentquit as silent, and ends after 0.2 s
//                                  drip      as incr, in pieces of one byte, 0.2 s apart
//                                  stall     as incr, but sends no piece
//                                  dyingincr as incr, but ends when asked for a piece
//                                  incr32    as incr, in pieces of format 32
//                                  format32  as text, in a property of format 32
//                                  unwritten as text, but never writes the property
//                                            it names in its answer
//   numora-xtool late FILE      owns CLIPBOARD with the bytes of FILE; at the first
//                                request it copies again 0.3 s later ("copied again")
//                                and answers that request 1.5 s late, then every later
//                                one at once, as text does
//   numora-xtool burst MODE COUNT FILE
//                                owns CLIPBOARD as "own MODE FILE" does, then takes it
//                                again COUNT times, 10 ms apart, answering as MODE says
//                                in between; prints "done" after the last time
//   numora-xtool manager         a clipboard manager (freedesktop.org protocol): on
//                                SAVE_TARGETS it fetches the CLIPBOARD text through
//                                MULTIPLE and then owns CLIPBOARD with it itself
//
// Each prints one line when it is ready ("owned", "managing") and then serves until it
// is killed, loses its selection, or its display goes away.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

Display* display = nullptr;
Window window = 0;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

Time serverTime()
{
    Atom stamp = atom("XTOOL_TIME");
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    for (;;) {
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event);
        if (event.xproperty.atom == stamp)
            return event.xproperty.time;
    }
}

void reply(const XSelectionRequestEvent& request, Atom property)
{
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = request.requestor;
    event.xselection.selection = request.selection;
    event.xselection.target = request.target;
    event.xselection.property = property;
    event.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    XFlush(display);
}

struct Piecewise {
    std::string bytes;
    Atom type = 0;
    std::size_t offset = 0;
};

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Serves `text` for a selection in one of the modes above, one event at a time.
class Server {
public:
    Server(std::string serving, std::string bytes, Atom served)
        : mode(std::move(serving)), text(std::move(bytes)), selection(served)
    {
    }
    // False once the selection is lost.
    bool handle(XEvent& event);

private:
    const std::string mode;
    const std::string text;
    const Atom selection;
    const Atom targets = atom("TARGETS");
    const Atom utf8 = atom("UTF8_STRING");
    const Atom textTarget = atom("TEXT");
    const Atom incr = atom("INCR");
    const Atom png = atom("image/png");
    const Atom hint = atom("x-kde-passwordManagerHint");
    const std::size_t chunk = mode == "drip" ? 1 : mode == "incr32" ? 4096 : 1024 * 1024;
    std::map<std::pair<Window, Atom>, Piecewise> pieces;
    bool lost = false;
    bool slow = mode == "slowsecret";
};

bool Server::handle(XEvent& event)
{
    // Pieces still going out are finished after the selection is lost, as they should be.
    if (event.type == SelectionClear && event.xselectionclear.selection == selection)
        lost = true;
    if (lost && pieces.empty())
        return false;
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        auto it = pieces.find({event.xproperty.window, event.xproperty.atom});
        if (it == pieces.end())
            return true;
        Piecewise& p = it->second;
        if (mode == "stall")
            return true;
        if (mode == "dyingincr")
            std::exit(0);
        if (mode == "drip")
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::size_t n = std::min(chunk, p.bytes.size() - p.offset);
        if (mode == "incr32") {
            std::vector<long> units(n / 4 + 1, 0x31313131);
            XChangeProperty(display, it->first.first, it->first.second, p.type, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(units.data()),
                            static_cast<int>(n == 0 ? 0 : units.size()));
        } else {
            XChangeProperty(display, it->first.first, it->first.second, p.type, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(p.bytes.data() + p.offset),
                            static_cast<int>(n));
        }
        XFlush(display);
        p.offset += n;
        if (n == 0)
            pieces.erase(it);
        return !(lost && pieces.empty());
    }
    if (event.type != SelectionRequest || mode == "silent" || mode == "silentquit")
        return true;
    if (mode == "vanish") {
        XDestroyWindow(display, window);
        XSync(display, False);
        std::exit(0);
    }
    const XSelectionRequestEvent& request = event.xselectionrequest;
    Atom property = request.property == None ? request.target : request.property;
    std::vector<Atom> offered{targets};
    Atom type = None;
    const bool marked =
        mode == "secret" || mode == "slowsecret" || mode == "hinted" || mode == "hintsilent";
    const bool inPieces = mode == "incr" || mode == "drip" || mode == "stall" ||
                        mode == "dyingincr" || mode == "incr32";
    if (mode == "text" || inPieces || mode == "notargets" || mode == "format32" ||
        mode == "unwritten" || marked) {
        offered.insert(offered.end(), {utf8, XA_STRING, textTarget});
        if (request.target == utf8 || request.target == textTarget)
            type = utf8;
        else if (request.target == XA_STRING)
            type = XA_STRING;
        if (marked)
            offered.push_back(hint);
    } else if (mode == "string") {
        offered.push_back(XA_STRING);
        if (request.target == XA_STRING)
            type = XA_STRING;
    } else if (mode == "textonly") {
        offered.push_back(textTarget);
        if (request.target == textTarget)
            type = XA_STRING;
    } else if (mode == "image") {
        offered.push_back(png);
        if (request.target == png)
            type = png;
    }
    if (marked && request.target == hint) {
        if (mode == "hintsilent")
            return true;
        std::string value = mode == "hinted" ? "other" : "secret";
        XChangeProperty(display, request.requestor, property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()),
                        static_cast<int>(value.size()));
        reply(request, property);
    } else if (request.target == targets && mode == "notargets") {
        reply(request, None);
    } else if (request.target == targets) {
        if (std::exchange(slow, false))
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::vector<long> list(offered.begin(), offered.end());
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()),
                        static_cast<int>(list.size()));
        reply(request, property);
    } else if (type == None) {
        reply(request, None);
    } else if (mode == "unwritten") {
        reply(request, property);
    } else if (mode == "format32") {
        std::vector<long> units(text.size() / 4 + 1, 0x31313131);
        XChangeProperty(display, request.requestor, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(units.data()),
                        static_cast<int>(units.size()));
        reply(request, property);
    } else if (inPieces) {
        XSelectInput(display, request.requestor, PropertyChangeMask);
        long size = static_cast<long>(text.size());
        XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        pieces[{request.requestor, property}] = Piecewise{text, type, 0};
        reply(request, property);
    } else {
        XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        reply(request, property);
    }
    return true;
}

// Serves until the selection is lost.
void serve(Server& server)
{
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (!server.handle(event))
            return;
    }
}

bool own(Atom selection, Time time)
{
    XSetSelectionOwner(display, selection, window, time);
    return XGetSelectionOwner(display, selection) == window;
}

// Waits for the SelectionNotify of our own request; false when refused.
bool awaitNotify(Atom selection)
{
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionNotify && event.xselection.selection == selection)
            return event.xselection.property != None;
    }
}

std::string readProperty(Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        data && format == 8)
        bytes.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    return bytes;
}

int manage()
{
    const Atom manager = atom("CLIPBOARD_MANAGER");
    const Atom saveTargets = atom("SAVE_TARGETS");
    const Atom clipboard = atom("CLIPBOARD");
    const Atom multiple = atom("MULTIPLE");
    const Atom atomPair = atom("ATOM_PAIR");
    const Atom utf8 = atom("UTF8_STRING");
    const Atom pairsProperty = atom("XTOOL_PAIRS");
    const Atom first = atom("XTOOL_UTF8");
    const Atom second = atom("XTOOL_STRING");
    if (!own(manager, serverTime()))
        return 1;
    std::puts("managing");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        XSelectionRequestEvent request = event.xselectionrequest;
        if (request.selection != manager || request.target != saveTargets) {
            reply(request, None);
            continue;
        }
        // Fetch both text forms at once, as clipboard managers do, then keep the text.
        long pairs[] = {static_cast<long>(utf8), static_cast<long>(first),
                        static_cast<long>(XA_STRING), static_cast<long>(second)};
        XChangeProperty(display, window, pairsProperty, atomPair, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs), 4);
        XConvertSelection(display, clipboard, multiple, pairsProperty, window, request.time);
        std::string text;
        bool fetched = awaitNotify(clipboard);
        if (fetched) {
            std::string viaString = readProperty(second);
            text = readProperty(first);
            std::printf("saved %zu bytes, %s through STRING\n", text.size(),
                        viaString == text ? "the same" : "different");
            std::fflush(stdout);
        }
        reply(request, fetched ? request.property : None);
        if (fetched && own(clipboard, serverTime())) {
            XDeleteProperty(display, window, pairsProperty);
            Server server("text", std::move(text), clipboard);
            serve(server);
        }
    }
}

std::optional<std::string> readFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "numora-xtool: cannot read %s\n", name.c_str());
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// An owner that answers its first request late and copies again meanwhile.
int late(const std::string& text)
{
    Atom clipboard = atom("CLIPBOARD");
    if (!own(clipboard, serverTime()))
        return 1;
    std::puts("owned");
    std::fflush(stdout);
    XEvent asked;
    do
        XNextEvent(display, &asked);
    while (asked.type != SelectionRequest);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!own(clipboard, serverTime()))
        return 1;
    std::puts("copied again");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The late answer, with the text it holds now; the requests that came meanwhile follow.
    Server now("text", text, clipboard);
    now.handle(asked);
    serve(now);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("numora-xtool: cannot open display\n", stderr);
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    if (args.size() == 1 && args[0] == "manager")
        return manage();
    if (args.size() == 2 && args[0] == "late") {
        std::optional<std::string> text = readFile(args[1]);
        return text ? late(*text) : 2;
    }
    const bool owning = args.size() == 3 && args[0] == "own";
    const bool bursting = args.size() == 4 && args[0] == "burst";
    if (owning || bursting) {
        const std::string& name = args.back();
        std::ifstream file(name, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "numora-xtool: cannot read %s\n", name.c_str());
            return 2;
        }
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Atom clipboard = atom("CLIPBOARD");
        if (!own(clipboard, serverTime()))
            return 1;
        std::puts("owned");
        std::fflush(stdout);
        if (args[1] == "silentquit") {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return 0;
        }
        Server server(args[1], std::move(text), clipboard);
        if (bursting) {
            for (int left = std::atoi(args[2].c_str()); left > 0; --left) {
                usleep(10000);
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (!server.handle(event))
                        return 0;
                }
                if (!own(clipboard, serverTime()))
                    return 1;
            }
            std::puts("done");
            std::fflush(stdout);
        }
        serve(server);
        return 0;
    }
    std::fputs("usage: numora-xtool own MODE FILE\n"
               "       numora-xtool burst MODE COUNT FILE\n"
               "       numora-xtool late FILE\n"
               "       numora-xtool manager\n",
               stderr);
    return 2;
}
