#pragma once
// What both transfer benchmarks share: the files they send, the sleep they measure the machine by
// and the table they print, so that their figures can be set side by side.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bench/transfer_floor.h"

namespace bench {

struct Case {
    const char* label;
    std::int64_t bytes;
    int packet;
};

inline constexpr Case kCases[] = {
    {"1.1 MB", 1'126'400, 8192},
    {"1.1 MB", 1'126'400, 11264},
    {"10 MB", 10 * 1024 * 1024, 8192},
    {"10 MB", 10 * 1024 * 1024, 11264},
};

inline constexpr int kSleepSamples = 200;

inline double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// How much longer than asked a sleep of `pause` takes here, on average: the floor assumes none.
inline double MeanSleepOvershootMs(std::chrono::milliseconds pause)
{
    using Clock = std::chrono::steady_clock;
    double total = 0;
    for (int i = 0; i < kSleepSamples; ++i) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(pause);
        total += Ms(Clock::now() - start - pause);
    }
    return total / kSleepSamples;
}

// The same bytes for the same size in every run.
inline std::vector<std::uint8_t> RandomContents(std::int64_t bytes)
{
    std::mt19937_64 random(static_cast<std::uint64_t>(bytes));
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(bytes));
    for (auto& b : contents) {
        b = static_cast<std::uint8_t>(random());
    }
    return contents;
}

inline void PrintFloorLegend()
{
    std::printf(
        "floor = 20 ms per frame + 10 ms per header + 10 ms each for start and end sentence"
        " + 100 ms before the end sentence\n");
}

inline void PrintTableHeader()
{
    std::printf("%-8s %7s %10s %7s %8s %9s %9s %6s  %s\n", "file", "packet", "bytes", "frames", "headers", "wall s",
                "floor s", "ratio", "");
}

inline void PrintRow(const Case& c, const TransferShape& shape, double wallMs, double floorMs, const char* verdict)
{
    std::printf("%-8s %7d %10lld %7lld %8lld %9.3f %9.3f %6.3f  %s\n", c.label, c.packet,
                static_cast<long long>(c.bytes), static_cast<long long>(shape.frames),
                static_cast<long long>(shape.headers), wallMs / 1000, floorMs / 1000, wallMs / floorMs, verdict);
}

}  // namespace bench
