// numora-long-lines-window: the memory of the X11 window around long copies. Run it on a
// display of its own (bench/x11/long_lines.sh):
//
//   numora-long-lines-window [NUMORA]
//
// This client copies, one after another: a short expression, a 4 MB one-line sum
// 1+1+...+1, 50 MB of many lines whose first line is an expression, and a 200 MB line
// of digits, too long to compile. For each long copy it reports numora's resident memory
// before it, at its peak (VmHWM, reset before the copy) and a moment after the result is
// shown (after the too-long line, which shows nothing, after numora has read it all),
// and the seconds from taking the clipboard to then. Targets: back within 2 MB of before
// the first two, within 4 MB of before the 200 MB line.
#include "xclient.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace numora::benchx11;

constexpr std::uint32_t screenColour = 0x7F9F00;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

void settleAndMeasure(pid_t pid, Copy& c);

// Copies text and measures until row shows a result.
Copy copyAndMeasure(pid_t pid, Window numora, const std::string& text, int row,
                    std::chrono::seconds limit)
{
    Copy c;
    c.before = statusKilobytes(pid, "VmRSS");
    resetPeak(pid);
    offer(text);
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        serve();
        if (rowShowsSomething(numora, row)) {
            c.shownAfter = seconds(Clock::now() - start);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    settleAndMeasure(pid, c);
    return c;
}

// Copies a text that shows nothing and measures once numora has read the whole of it.
Copy copyWholeAndMeasure(pid_t pid, const std::string& text, std::chrono::seconds limit)
{
    Copy c;
    c.before = statusKilobytes(pid, "VmRSS");
    resetPeak(pid);
    offer(text);
    const auto start = Clock::now();
    bool asked = false;
    while (Clock::now() - start < limit) {
        asked = serve() || asked;
        if (asked && transfers.empty()) {
            c.shownAfter = seconds(Clock::now() - start);
            break;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 1);
    }
    settleAndMeasure(pid, c);
    return c;
}

void settleAndMeasure(pid_t pid, Copy& c)
{
    c.peak = statusKilobytes(pid, "VmHWM");
    // A moment for the window to finish what it does after showing.
    const auto settle = Clock::now();
    while (Clock::now() - settle < 1s) {
        serve();
        std::this_thread::sleep_for(10ms);
    }
    c.after = statusKilobytes(pid, "VmRSS");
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

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : besideThisProgram(argv[0], "numora");
    if (!connect("numora-long-lines-window"))
        return 2;
    pid_t pid = launch(program);
    Window numora = waitForNumora(Clock::now());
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

    lines = std::string();

    std::string tooLong(200u << 20, '1');
    Copy hugeLine = copyWholeAndMeasure(pid, tooLong, 300s);
    report("200 MB one-line copy", hugeLine);
    tooLong = std::string();

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    bool met = oneLine.shownAfter >= 0 && manyLines.shownAfter >= 0 &&
                     oneLine.after - oneLine.before <= 2048 &&
                     manyLines.after - manyLines.before <= 2048;
    const bool hugeMet = hugeLine.shownAfter >= 0 && hugeLine.after - hugeLine.before <= 4096;
    std::printf("%s: resident memory back within 2 MB of before each long copy\n",
                met ? "met" : "NOT met");
    std::printf("%s: within 4 MB of before the 200 MB one-line copy\n",
                hugeMet ? "met" : "NOT met");
    met = met && hugeMet;
    return met ? 0 : 1;
}
