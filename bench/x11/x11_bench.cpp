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
#include "util/bitmap.h"
#include "xclient.h"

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

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The glyph cells of the font, to know the pixels a row of text must show.
struct GlyphFont {
    std::vector<std::uint8_t> rows;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t i = static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
        return std::uint32_t{rows.at(i + 2)} << 16 | std::uint32_t{rows.at(i + 1)} << 8 | rows.at(i);
    }
};

// The 120 x 8 pixels of one text row as numora must draw it.
std::vector<std::uint32_t> expectedRow(const GlyphFont& font, const std::string& text)
{
    std::vector<std::uint32_t> pixels(120 * 8, 0x7F9F00);
    for (std::size_t c = 0; c < text.size() && c < 20; ++c) {
        auto glyph = static_cast<unsigned char>(text[c]);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                pixels[static_cast<std::size_t>(dy) * 120 + c * 6 + static_cast<std::size_t>(dx)] =
                    font.at(glyph % 16 * 8 + dx, glyph / 16 * 8 + dy);
    }
    return pixels;
}

bool rowShows(Window window, int row, const std::vector<std::uint32_t>& expected)
{
    XImage* image = XGetImage(display, window, 5, 5 + row * 8, 120, 8, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool same = true;
    for (int y = 0; y < 8 && same; ++y)
        for (int x = 0; x < 120 && same; ++x)
            same = (XGetPixel(image, x, y) & 0xFFFFFF) == expected[static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)];
    XDestroyImage(image);
    return same;
}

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
                if (hint.res_class && std::string(hint.res_class) == "Tesk")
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
    numora::BitmapFile file = numora::readBitmapFile(fontFile);
    if (file.empty() || !numora::convertTo24Bit(file.pixelData(), file.colourTable(), file.bitCount,
                                                file.width, file.height, font.rows)) {
        std::fprintf(stderr, "numora-x11-bench: cannot read %s\n", fontFile.c_str());
        return 2;
    }
    font.width = file.width;
    font.height = std::abs(file.height);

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
