// numora-long-lines: the engine on one very long line. For a long sum 1+1+...+1, a long
// product 1*1*...*1 and a long comma list 1,1,...,1 of 1, 4 and 16 MB it reports the
// seconds to compile and evaluate, per byte of text, and the peak memory the engine took
// on top of the text, per byte of text. Each line runs in a process of its own, so that
// one line's peak is not another's. Seconds are the process's processor time (user and
// system, page faults included), which other programs on a busy machine change less than
// the time on the clock; the clock's is shown beside them.
//
//   numora-long-lines [SIZE_MB ...]        (default: 1 4 16)
//
// Targets: at most 100 ns and 40 bytes of peak memory per byte of text.
#include "expression/expression_real.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Resident and peak resident bytes of this process, from /proc.
struct Memory {
    long long resident = 0;
    long long peak = 0;
};

Memory memory()
{
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            m.resident = std::atoll(line.c_str() + 6) * 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            m.peak = std::atoll(line.c_str() + 6) * 1024;
    }
    return m;
}

struct Kind {
    const char* name;
    char joint;
};

struct Figures {
    double compileSeconds = 0;
    double evaluateSeconds = 0;
    double clockSeconds = 0;
    long long engineBytes = 0;  // peak above what the process held with the text made
    long long processBytes = 0; // peak of the whole process
    long long afterBytes = 0;   // resident once the engine has given its surplus back
    bool compiled = false;
    char value[64] = {};
};

std::string line(const Kind& kind, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    text += '1';
    while (text.size() + 2 <= bytes) {
        text += kind.joint;
        text += '1';
    }
    return text;
}

// Runs in the child: the text is made first, so that only the engine's memory is above
// the resident size measured then.
Figures measure(const Kind& kind, std::size_t bytes)
{
    Figures f;
    std::string text = line(kind, bytes);
    numora::CExpressionReal engine;
    const Memory before = memory();
    const auto start = Clock::now();
    const double startCpu = processorSeconds();
    f.compiled = engine.parse(text);
    const double compiledCpu = processorSeconds();
    numora::Real value = f.compiled ? engine.evaluate() : 0;
    const double evaluatedCpu = processorSeconds();
    f.clockSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Memory peak = memory();
    f.compileSeconds = compiledCpu - startCpu;
    f.evaluateSeconds = evaluatedCpu - compiledCpu;
    f.engineBytes = peak.peak - before.resident;
    f.processBytes = peak.peak;
    std::snprintf(f.value, sizeof f.value, "%.21Lg", value);
    engine.releaseSurplus();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    f.afterBytes = memory().resident - before.resident;
    return f;
}

bool runInChild(const Kind& kind, std::size_t bytes, Figures& f)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(pipeEnds[0]);
        Figures measured = measure(kind, bytes);
        ssize_t written = write(pipeEnds[1], &measured, sizeof measured);
        _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
    }
    close(pipeEnds[1]);
    ssize_t got = read(pipeEnds[0], &f, sizeof f);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof f) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<std::size_t>(std::atof(argv[i]) * 1024 * 1024));
    if (sizes.empty())
        sizes = {std::size_t{1} << 20, std::size_t{4} << 20, std::size_t{16} << 20};

    const Kind kinds[] = {{"sum", '+'}, {"product", '*'}, {"comma list", ','}};
    std::printf("%-11s %6s %10s %10s %8s %8s %13s %14s %9s  %s\n", "line", "MB", "compile s",
                "evaluate s", "ns/byte", "clock s", "engine B/byte", "process B/byte",
                "after MB", "value");
    bool allMet = true;
    for (const Kind& kind : kinds) {
        for (std::size_t bytes : sizes) {
            Figures f;
            if (!runInChild(kind, bytes, f)) {
                std::printf("%-11s %6.2f  failed (out of memory or killed)\n", kind.name,
                            static_cast<double>(bytes) / (1 << 20));
                allMet = false;
                continue;
            }
            const double perByte = (f.compileSeconds + f.evaluateSeconds) * 1e9 /
                                   static_cast<double>(bytes);
            const double engine = static_cast<double>(f.engineBytes) / static_cast<double>(bytes);
            const double process = static_cast<double>(f.processBytes) / static_cast<double>(bytes);
            std::printf("%-11s %6.2f %10.3f %10.3f %8.1f %8.3f %13.1f %14.1f %9.2f  %s\n",
                        kind.name, static_cast<double>(bytes) / (1 << 20), f.compileSeconds,
                        f.evaluateSeconds, perByte, f.clockSeconds, engine, process,
                        static_cast<double>(f.afterBytes) / (1 << 20),
                        f.compiled ? f.value : "(does not compile)");
            allMet = allMet && f.compiled && perByte <= 100 && process <= 40;
        }
    }
    std::printf("%s: at most 100 ns and 40 bytes of peak memory (whole process) per byte\n",
                allMet ? "met" : "NOT met");
    return allMet ? 0 : 1;
}
