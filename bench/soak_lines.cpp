// numora-soak-lines COUNT [FIRST]: writes lines FIRST ... FIRST + COUNT - 1 of the soak
// benchmarks' mix (soak_mix.h) to standard output.
#include "soak_mix.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: numora-soak-lines COUNT [FIRST]\n");
        return 2;
    }
    const unsigned long long count = std::strtoull(argv[1], nullptr, 10);
    const unsigned long long first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    std::string batch;
    for (unsigned long long i = first; i < first + count; ++i) {
        batch += numora::soak::line(i);
        batch += '\n';
        if (batch.size() >= (1u << 16)) {
            std::fwrite(batch.data(), 1, batch.size(), stdout);
            batch.clear();
        }
    }
    std::fwrite(batch.data(), 1, batch.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
