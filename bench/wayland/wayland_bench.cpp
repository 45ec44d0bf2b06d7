// numora-wayland-bench: how fast numora shows a copy made by a Wayland program, on a
// compositor with XWayland (bench/wayland/run.sh starts sway for it):
//
//   numora-wayland-bench [NUMORA [FONT]]
//
// 100 different expressions are copied one after another by this client through the
// compositor's data-control protocol (zwlr_data_control_manager_v1, as wl-copy does); for
// each, the time from setting the selection to the result's pixels in numora's window
// (read through XWayland and compared with the font's glyph cells). This client serves
// numora's read of each copy itself, as any Wayland program does. Target: median at most
// 2 ms.
#include "x11/rows.h"
#include "wlclipboard.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace numora::benchx11;
using namespace numora::benchwl;

// Copies text and returns the time from setting the selection to the row showing the
// result; negative when it did not show within 5 s.
double copyAndWait(Wayland& w, Window numora, const std::string& text, int row,
                   const std::vector<std::uint32_t>& expected)
{
    copy(w, text);
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
        if (!pumpWayland(w))
            return -1;
        if (rowShows(numora, row, expected))
            return millis(Clock::now() - start);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : besideThisProgram(argv[0], "numora");
    std::string fontFile = argc > 2 ? argv[2] : besideThisProgram(argv[0], "font.bmp");

    GlyphFont font;
    if (!loadGlyphFont(fontFile, font)) {
        std::fprintf(stderr, "numora-wayland-bench: cannot read %s\n", fontFile.c_str());
        return 2;
    }

    Wayland w;
    w.display = wl_display_connect(nullptr);
    if (!w.display) {
        std::fputs("numora-wayland-bench: no Wayland compositor (WAYLAND_DISPLAY)\n", stderr);
        return 2;
    }
    if (!openClipboard(w)) {
        std::fputs("numora-wayland-bench: the compositor offers no seat or no "
                   "zwlr_data_control_manager_v1\n", stderr);
        return 2;
    }

    if (!connect("numora-wayland-bench"))
        return 2;
    const auto started = Clock::now();
    // On a compositor with layer-shell numora would take its native window.
    pid_t pid = launch(program, "--backend", "x11");
    Window numora = waitForNumora(started);
    if (!numora) {
        std::fputs("numora-wayland-bench: numora showed no window\n", stderr);
        kill(pid, SIGTERM);
        return 1;
    }
    const std::vector<std::uint32_t> blank = expectedRow(font, "");
    while (!rowShows(numora, 0, blank) && Clock::now() - started < 10s) {
    }

    std::vector<double> latencies;
    int failures = 0;
    for (int i = 1; i <= 100; ++i) {
        std::string expression = std::to_string(i) + "*7+" + std::to_string(i % 13);
        std::string result = std::to_string(i * 7 + i % 13);
        double ms = copyAndWait(w, numora, expression, std::min(i - 1, 9), expectedRow(font, result));
        if (ms < 0) {
            ++failures;
            std::fprintf(stderr, "numora-wayland-bench: copy %d (%s) did not show %s in 5 s; "
                         "numora had read %d copies\n", i, expression.c_str(), result.c_str(), w.served);
        } else
            latencies.push_back(ms);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (latencies.empty()) {
        std::fputs("numora-wayland-bench: no result ever showed\n", stderr);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    auto quantile = [&](double q) {
        return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("latency, Wayland selection set to pixels, %zu copies: median %.2f ms, p90 %.2f ms, "
                "min %.2f ms, max %.2f ms (numora read %d of them)%s\n",
                latencies.size(), quantile(0.5), quantile(0.9), latencies.front(),
                latencies.back(), w.served, failures ? " (some never showed)" : "");
    XCloseDisplay(display);
    wl_display_disconnect(w.display);
    return failures ? 1 : 0;
}
