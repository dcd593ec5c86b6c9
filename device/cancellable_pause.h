#pragma once
#include <algorithm>
#include <chrono>
#include <thread>

// Sleeps `duration` in slices of at most `look`, asking `stop` before each slice, so that a
// cancelled run (or a closed dialog) is not held for the whole pause. False as soon as `stop` says
// so, true once the whole time has passed.
template <typename Stop>
bool PauseUnless(Stop&& stop, std::chrono::milliseconds duration, std::chrono::milliseconds look)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (stop()) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, look));
    }
}
