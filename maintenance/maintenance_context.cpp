#include "maintenance/maintenance_context.h"

#include "device/cancellable_pause.h"

namespace {
// A cancelled run is noticed within this time by a pause.
constexpr std::chrono::milliseconds kCancelLook{50};
}  // namespace

bool PauseUnlessCancelled(const std::atomic<bool>* cancel, std::chrono::milliseconds duration)
{
    return PauseUnless([cancel] { return cancel != nullptr && cancel->load(); }, duration, kCancelLook);
}
