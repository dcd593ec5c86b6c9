#pragma once
#include <chrono>
#include <functional>

#include "update/run_context.h"

// The periods of the replug step.
struct ReplugTiming {
    std::chrono::milliseconds poll{500};  // presence is looked at this often
    std::chrono::milliseconds pauseAfterGone{1000};
    // The unit is back: two pauses before the end, which give its port time to settle (on Linux
    // the device node and its access rights arrive after the unit is listed).
    std::chrono::milliseconds pauseBeforeStop{500};
    std::chrono::milliseconds pauseAfterStop{500};
};

// Whether the unit's USB serial port is present now.
using PresenceFn = std::function<bool()>;

// Guides the user through replugging the unit after a failed transfer, in the replug dialog of the
// view: "請拔除USB線" until the unit's port has gone, then "請插入USB線" (shown on the look after
// the pause) until it is back, and the end one second later. True when the unit went and came back;
// false when the user ended the dialog or the run was cancelled first. A unit that is never seen
// gone keeps the dialog in its first phase.
bool RunReplugSequence(RunContext& ctx, const PresenceFn& present, const ReplugTiming& timing = {});
