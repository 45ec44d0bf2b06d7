// The text of the soak benchmarks: what a long day of copies looks like to numora. Line i
// of the mix is one of distinct hash-like names (as in logs and commit lists), sums,
// prose, assignments to a few names and reads of them, and every thousandth line a
// 20 kB sum. The same mix goes through numora-calc (bench/calc_soak.sh) and the X11
// window (bench/x11/soak.sh).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace numora::soak {

// A well-mixed 64-bit word of i (SplitMix64's finaliser): every line's name is new.
inline std::uint64_t mixed(std::uint64_t i)
{
    std::uint64_t z = i + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

inline constexpr std::size_t longLineBytes = 20 * 1024;

inline std::string line(std::uint64_t i)
{
    char text[160];
    const std::uint64_t h = mixed(i);
    const auto hash = static_cast<unsigned long long>(h);
    const auto n = static_cast<unsigned long long>(i);
    if (i % 1000 == 999) {
        std::string sum = "1";
        while (sum.size() + 2 <= longLineBytes)
            sum += "+1";
        return sum;
    }
    switch (i % 8) {
    case 0: std::snprintf(text, sizeof text, "g%016llx", hash); break;
    case 1: std::snprintf(text, sizeof text, "%llu + %llu * 3", n % 1000, hash % 97); break;
    case 2:
        std::snprintf(text, sizeof text, "Merge pull request #%llu from fix/item-%llx", n % 9999,
                      hash & 0xFFFF);
        break;
    case 3: std::snprintf(text, sizeof text, "total_%012llx * 2 + 1", hash >> 16); break;
    case 4: std::snprintf(text, sizeof text, "v%llu = %llu / 7", n % 5, n % 100000); break;
    case 5: std::snprintf(text, sizeof text, "v1 + v2 * v3 - v%llu", hash % 5); break;
    case 6:
        std::snprintf(text, sizeof text, "2024-05-%02llu 12:%02llu:03 worker%llx started",
                      n % 28 + 1, n % 60, hash >> 40);
        break;
    default: std::snprintf(text, sizeof text, "%llu.%llue2", hash % 1000, n % 100); break;
    }
    return text;
}

} // namespace numora::soak
