// numora-x11-bench: how fast numora answers a copy on X11, how fast it starts, and how
// much memory a long session takes. Run it on a display of its own (bench/x11/run.sh):
//
//   numora-x11-bench [NUMORA [FONT]]
//
// 1. Start-up: from starting the program to its window being mapped, and to the first
//    picture of the blank screen.
// 2. Latency: 100 different expressions, copied one after another by this client; for
//    each, the time from taking CLIPBOARD ownership to the result's pixels in numora's
//    window (compared with the font's glyph cells). The owner answers at once, as a
//    program that owns the clipboard does. Target: median under 1 ms.
// 3. Memory: numora's peak resident size after 10,000 results.
#include "rows.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace numora::benchx11;

// Copies text and returns the time from ownership to the row showing result; negative
// when it did not show within 5 s.
double copyAndWait(Window numora, const std::string& text, int row,
                   const std::vector<std::uint32_t>& expected)
{
    offer(text);
    const auto start = Clock::now();
    serveUntilTextAsked(start + 5s);
    while (Clock::now() - start < 5s) {
        serve();
        if (rowShows(numora, row, expected))
            return millis(Clock::now() - start);
    }
    return -1;
}

Window findNumora()
{
    Window root = DefaultRootWindow(display);
    Window r = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &r, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XClassHint hint{};
            if (XGetClassHint(display, children[i], &hint)) {
                if (isNumoraClass(hint.res_class))
                    found = children[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        XFree(children);
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : besideThisProgram(argv[0], "numora");
    std::string fontFile = argc > 2 ? argv[2] : besideThisProgram(argv[0], "font.bmp");

    GlyphFont font;
    if (!loadGlyphFont(fontFile, font)) {
        std::fprintf(stderr, "numora-x11-bench: cannot read %s\n", fontFile.c_str());
        return 2;
    }

    if (!connect("numora-x11-bench"))
        return 2;

    // 1. Start-up.
    const auto started = Clock::now();
    pid_t pid = launch(program);
    Window numora = waitForNumora(started);
    const auto mapped = Clock::now();
    if (!numora)
        numora = findNumora();
    if (!numora) {
        std::fputs("numora-x11-bench: numora showed no window\n", stderr);
        kill(pid, SIGTERM);
        return 1;
    }
    const std::vector<std::uint32_t> blank = expectedRow(font, "");
    while (!rowShows(numora, 0, blank) && Clock::now() - started < 10s) {
    }
    const auto painted = Clock::now();
    std::printf("start-up: window mapped after %.1f ms, first picture after %.1f ms\n",
                millis(mapped - started), millis(painted - started));
    std::printf("memory at start: %ld kB resident\n", statusKilobytes(pid, "VmRSS"));

    // 2. Latency of 100 different expressions.
    std::vector<double> latencies;
    int shown = 0;
    int failures = 0;
    for (int i = 1; i <= 100; ++i) {
        std::string expression = std::to_string(i) + "*7+" + std::to_string(i % 13);
        std::string result = std::to_string(i * 7 + i % 13);
        double ms = copyAndWait(numora, expression, std::min(shown, 9), expectedRow(font, result));
        ++shown;
        if (ms < 0)
            ++failures;
        else
            latencies.push_back(ms);
    }
    if (latencies.empty()) {
        std::fputs("numora-x11-bench: no result ever showed\n", stderr);
        kill(pid, SIGTERM);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    auto quantile = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("latency, ownership to pixels, %zu copies: median %.2f ms, p90 %.2f ms, "
                "min %.2f ms, max %.2f ms%s\n",
                latencies.size(), quantile(0.5), quantile(0.9), latencies.front(),
                latencies.back(), failures ? " (some never showed)" : "");

    // 3. Memory after 10,000 results.
    const auto longStart = Clock::now();
    for (int i = 101; shown < 10000; ++i) {
        std::string expression = std::to_string(i) + "+" + std::to_string(i);
        if (copyAndWait(numora, expression, 9, expectedRow(font, std::to_string(2 * i))) < 0)
            ++failures;
        ++shown;
    }
    std::printf("after %d results (%.1f s): peak resident %ld kB, now %ld kB\n", shown,
                std::chrono::duration<double>(Clock::now() - longStart).count(),
                statusKilobytes(pid, "VmHWM"), statusKilobytes(pid, "VmRSS"));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return failures ? 1 : 0;
}
