// numora-soak-window: the X11 window through a long day of copies. Run it on a display of
// its own (bench/x11/soak.sh):
//
//   numora-soak-window [COPIES] [NUMORA]
//
// This client copies the lines of the soak mix (bench/soak_mix.h) one after another, each
// as soon as numora has read the one before, COPIES of them (default 1,000,000). It
// reports numora's resident memory after the 1,000th copy, at points along the way and
// after the last, the growth in between as bytes a copy, and the copies numora did not
// read. Target: at most 1 MB of growth from the 1,000th copy to the last, every copy read.
#include "../soak_mix.h"
#include "xclient.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace numora::benchx11;

} // namespace

int main(int argc, char** argv)
{
    const unsigned long long copies = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::string program = argc > 2 ? argv[2] : besideThisProgram(argv[0], "numora");
    if (copies < 2000) {
        std::fputs("numora-soak-window: at least 2000 copies\n", stderr);
        return 2;
    }
    if (!connect("numora-soak-window"))
        return 2;
    const pid_t pid = launch(program);
    if (!waitForNumora(Clock::now())) {
        std::fputs("numora-soak-window: numora showed no window\n", stderr);
        kill(pid, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(300ms);

    const auto start = Clock::now();
    unsigned long long unread = 0;
    long atThousand = 0;
    const unsigned long long report = copies / 10;
    for (unsigned long long i = 0; i < copies; ++i) {
        offer(numora::soak::line(i));
        const auto limit = Clock::now() + 5s;
        bool asked = false;
        while (!(asked = serve()) && Clock::now() < limit) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 1);
        }
        if (!asked)
            ++unread;
        if (i + 1 == 1000)
            atThousand = statusKilobytes(pid, "VmRSS");
        if ((i + 1) % report == 0)
            std::printf("after %9llu copies (%6.1f s): resident %7.1f MB\n", i + 1,
                        std::chrono::duration<double>(Clock::now() - start).count(),
                        static_cast<double>(statusKilobytes(pid, "VmRSS")) / 1024.0);
        std::fflush(stdout);
    }
    // A moment for the window to finish the last copy.
    const auto settle = Clock::now();
    while (Clock::now() - settle < 1s) {
        serve();
        std::this_thread::sleep_for(10ms);
    }
    const long last = statusKilobytes(pid, "VmRSS");
    const bool alive = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);

    const long grown = last - atThousand;
    std::printf("resident after the 1,000th copy %.1f MB, after the last %.1f MB: %+.2f MB, "
                "%.2f bytes a copy\n",
                static_cast<double>(atThousand) / 1024.0, static_cast<double>(last) / 1024.0,
                static_cast<double>(grown) / 1024.0,
                static_cast<double>(grown) * 1024.0 / static_cast<double>(copies - 1000));
    std::printf("%llu of %llu copies not read%s\n", unread, copies, alive ? "" : "; numora ended");
    const bool met = alive && unread == 0 && grown <= 1024;
    std::printf("%s: at most 1 MB of growth from the 1,000th copy to the last, every copy read\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
