// How long Screen::render takes for a full 20 x 10 screen: every cell holds a glyph, so
// each call copies the background and blits 200 glyphs. Run from anywhere; the font is
// found beside the program like the application finds it.
#include "app/screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

int main()
{
    using Clock = std::chrono::steady_clock;
    numora::Screen screen(20, 10);
    for (int row = 0; row < 10; ++row) {
        std::string text;
        for (int c = 0; c < 20; ++c)
            text += static_cast<char>(0x21 + (row * 20 + c) % 94);
        screen.print(text);
    }

    constexpr int callsPerRound = 2000;
    double best = 1e300;
    double total = 0;
    constexpr int rounds = 15;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < callsPerRound; ++i)
            screen.render();
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        const double perCall = elapsed.count() / callsPerRound;
        best = std::min(best, perCall);
        total += perCall;
    }
    // Keeps the work observable so it cannot be optimised away.
    std::printf("render of a full 20 x 10 screen: best %.2f us, mean %.2f us per call "
                "(checksum %u)\n",
                best, total / rounds, static_cast<unsigned>(screen.getPixels()[1000]));

    // What a paint adds at a larger scale: the rendered image drawn as N x N blocks.
    for (int factor : {2, 3, 8}) {
        numora::CDIBSurface magnified(screen.getWidth() * factor, screen.getHeight() * factor);
        double bestMagnify = 1e300;
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            for (int i = 0; i < callsPerRound / factor; ++i)
                numora::magnify(magnified, screen, factor);
            const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
            bestMagnify = std::min(bestMagnify, elapsed.count() / (callsPerRound / factor));
        }
        std::printf("magnify to scale %d: best %.2f us per call, %.1f times a render "
                    "(checksum %u)\n",
                    factor, bestMagnify, bestMagnify / best,
                    static_cast<unsigned>(magnified.getPixels()[1000]));
    }
    return 0;
}
