// numora-long-lines-window: the memory of the X11 window around long copies. Run it on a
// display of its own (bench/x11/long_lines.sh):
//
//   numora-long-lines-window [NUMORA]
//
// This client copies, one after another: a short expression, a 4 MB one-line sum
// 1+1+...+1, and 50 MB of many lines whose first line is an expression. For each long
// copy it reports numora's resident memory before it, at its peak (VmHWM, reset before
// the copy) and a moment after the result is shown, and the seconds from taking the
// clipboard to the result's row showing. Target: back within 2 MB of before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Display* display = nullptr;
Window owner = 0;
Atom clipboard, targets, utf8, incr;
std::string offered;
constexpr std::size_t piece = 256 * 1024;
constexpr std::uint32_t screenColour = 0x7F9F00;

// Pieces of the offered text still going out to a reader, by its window and property.
struct Transfer {
    Atom type = 0;
    std::size_t offset = 0;
};
std::map<std::pair<Window, Atom>, Transfer> transfers;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void reply(const XSelectionRequestEvent& r, Atom property)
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
void serve()
{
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
        } else {
            reply(r, None);
        }
        XFlush(display);
    }
}

Time serverTime()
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

// Whether text row `row` of numora's screen shows anything.
bool rowShowsSomething(Window numora, int row)
{
    XImage* image = XGetImage(display, numora, 5, 5 + row * 8, 120, 8, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool something = false;
    for (int y = 0; y < 8 && !something; ++y)
        for (int x = 0; x < 120 && !something; ++x)
            something = (XGetPixel(image, x, y) & 0xFFFFFF) != screenColour;
    XDestroyImage(image);
    return something;
}

long statusKilobytes(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

// Resets the peak resident size the kernel keeps for the process.
void resetPeak(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

struct Copy {
    double shownAfter = -1; // seconds; negative: never shown
    long before = 0;
    long peak = 0;
    long after = 0;
};

// Copies text and measures until row shows a result.
Copy copyAndMeasure(pid_t pid, Window numora, const std::string& text, int row,
                    std::chrono::seconds limit)
{
    Copy c;
    c.before = statusKilobytes(pid, "VmRSS");
    resetPeak(pid);
    offered = text;
    transfers.clear();
    XSetSelectionOwner(display, clipboard, owner, serverTime());
    XFlush(display);
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        serve();
        if (rowShowsSomething(numora, row)) {
            c.shownAfter = seconds(Clock::now() - start);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    c.peak = statusKilobytes(pid, "VmHWM");
    // A moment for the window to finish what it does after showing.
    const auto settle = Clock::now();
    while (Clock::now() - settle < 1s) {
        serve();
        std::this_thread::sleep_for(10ms);
    }
    c.after = statusKilobytes(pid, "VmRSS");
    return c;
}

void report(const char* what, const Copy& c)
{
    auto mb = [](long kb) { return static_cast<double>(kb) / 1024.0; };
    if (c.shownAfter < 0)
        std::printf("%-24s never shown; ", what);
    else
        std::printf("%-24s shown after %6.2f s; ", what, c.shownAfter);
    std::printf("resident before %7.1f MB, peak %7.1f MB, after %7.1f MB (%+.1f MB)\n",
                mb(c.before), mb(c.peak), mb(c.after), mb(c.after - c.before));
}

Window waitForNumora(Clock::time_point started)
{
    while (Clock::now() - started < 10s) {
        XEvent event;
        if (XPending(display) == 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        XClassHint hint{};
        Window found = 0;
        if (XGetClassHint(display, event.xmap.window, &hint)) {
            if (hint.res_class && std::string(hint.res_class) == "Tesk")
                found = event.xmap.window;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (found)
            return found;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string self = argv[0];
    std::string folder = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
    std::string program = argc > 1 ? argv[1] : folder + "/numora";

    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("numora-long-lines-window: cannot open display\n", stderr);
        return 2;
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

    const auto started = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Window numora = waitForNumora(started);
    XSelectInput(display, root, NoEventMask);
    if (!numora) {
        std::fputs("numora-long-lines-window: numora showed no window\n", stderr);
        kill(pid, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(300ms);

    Copy warm = copyAndMeasure(pid, numora, "1+1", 0, 10s);
    report("short expression", warm);

    std::string sum = "1";
    sum.reserve(4u << 20);
    while (sum.size() + 2 <= (4u << 20))
        sum += "+1";
    Copy oneLine = copyAndMeasure(pid, numora, sum, 1, 120s);
    report("4 MB one-line sum", oneLine);
    sum = std::string();

    std::string lines = "2*21\n";
    const std::string filler = "0123456789 abcdefghijklmnopqrstuvwxyz 0123456789 + - * / ( )\n";
    lines.reserve(50u << 20);
    while (lines.size() + filler.size() <= (50u << 20))
        lines += filler;
    Copy manyLines = copyAndMeasure(pid, numora, lines, 2, 120s);
    report("50 MB many lines", manyLines);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    const bool met = oneLine.shownAfter >= 0 && manyLines.shownAfter >= 0 &&
                     oneLine.after - oneLine.before <= 2048 &&
                     manyLines.after - manyLines.before <= 2048;
    std::printf("%s: resident memory back within 2 MB of before each long copy\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
