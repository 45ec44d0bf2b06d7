// numora-startup-bench: how long two builds of numora take from being started to their
// window's first picture, measured in the same run, in turns, so that both meet the same
// machine and the same display:
//
//   numora-startup-bench BASELINE CANDIDATE FONT [ROUNDS]
//
// Each round starts each program once (which goes first alternates), times it from fork
// to the first row showing the blank screen's pixels, and ends it. Prints the median and
// the mean of each, and the candidate's median less the baseline's. Run it on a display
// of its own (bench/x11/startup.sh).
#include "rows.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace numora::benchx11;

// Milliseconds from start to first picture; negative when none came within 10 s.
double timeToFirstPicture(const std::string& program, const std::vector<std::uint32_t>& blank)
{
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const auto started = Clock::now();
    const pid_t pid = launch(program);
    const Window window = waitForNumora(started);
    double ms = -1;
    if (window) {
        while (Clock::now() - started < 10s) {
            if (rowShows(window, 0, blank)) {
                ms = millis(Clock::now() - started);
                break;
            }
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Its window's unmapping and destruction are no business of the next round.
    XSync(display, True);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: numora-startup-bench BASELINE CANDIDATE FONT [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string programs[2] = {argv[1], argv[2]};
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 40;
    GlyphFont font;
    if (!loadGlyphFont(argv[3], font)) {
        std::fprintf(stderr, "numora-startup-bench: cannot read %s\n", argv[3]);
        return 2;
    }
    if (!connect("numora-startup-bench"))
        return 2;
    const std::vector<std::uint32_t> blank = expectedRow(font, "");
    std::vector<double> times[2];
    // One start of each first, untimed: the files are in the page cache from then on.
    for (const std::string& program : programs)
        if (timeToFirstPicture(program, blank) < 0) {
            std::fprintf(stderr, "numora-startup-bench: %s showed no picture\n", program.c_str());
            return 1;
        }
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            const double ms = timeToFirstPicture(programs[which], blank);
            if (ms < 0) {
                std::fprintf(stderr, "numora-startup-bench: %s showed no picture\n",
                             programs[which].c_str());
                return 1;
            }
            times[which].push_back(ms);
        }
    const char* names[2] = {"baseline", "candidate"};
    for (int i = 0; i < 2; ++i)
        std::printf("%-9s %s: start to first picture median %.2f ms, mean %.2f ms (%d runs)\n",
                    names[i], programs[i].c_str(), median(times[i]), mean(times[i]), rounds);
    std::printf("candidate - baseline: median %+.2f ms, mean %+.2f ms; ratio of medians %.3f\n",
                median(times[1]) - median(times[0]), mean(times[1]) - mean(times[0]),
                median(times[1]) / median(times[0]));
    return 0;
}
