#include "maintenance/maintenance_context.h"

#include <algorithm>
#include <thread>

namespace {
// A cancelled run is noticed within this time by a pause.
constexpr std::chrono::milliseconds kCancelLook{50};
}  // namespace

bool PauseUnlessCancelled(const std::atomic<bool>* cancel, std::chrono::milliseconds duration)
{
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    for (auto left = duration; left > std::chrono::milliseconds::zero(); left -= kCancelLook) {
        if (cancelled()) {
            return false;
        }
        std::this_thread::sleep_for(std::min(left, kCancelLook));
    }
    return !cancelled();
}
