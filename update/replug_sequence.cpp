#include "update/replug_sequence.h"

#include "device/cancellable_pause.h"

namespace {

// The dialog's Esc and a cancelled run are noticed within this time, also during a pause.
constexpr std::chrono::milliseconds kCancelLook{50};

// Waits `duration`; false as soon as the user or the run ends the wait.
bool Pause(RunContext& ctx, std::chrono::milliseconds duration)
{
    return PauseUnless([&ctx] { return ctx.Cancelled() || ctx.view.ReplugCancelled(); }, duration, kCancelLook);
}

// One look every poll period, the first one period after the start. The look after the pause
// that follows the unit going comes right after that pause.
bool Watch(RunContext& ctx, const PresenceFn& present, const ReplugTiming& timing)
{
    bool waitPlug = false;
    bool promptPending = true;
    bool lookNow = false;
    for (;;) {
        if (!lookNow && !Pause(ctx, timing.poll)) {
            return false;
        }
        lookNow = false;
        if (!waitPlug) {
            if (!present()) {
                waitPlug = true;
                if (!Pause(ctx, timing.pauseAfterGone)) {
                    return false;
                }
                lookNow = true;
            }
            continue;
        }
        if (promptPending) {
            ctx.view.SetReplugPrompt(ReplugPrompt::PlugIn);
            promptPending = false;
        }
        if (present()) {
            return Pause(ctx, timing.pauseBeforeStop) && Pause(ctx, timing.pauseAfterStop);
        }
    }
}

}  // namespace

bool RunReplugSequence(RunContext& ctx, const PresenceFn& present, const ReplugTiming& timing)
{
    ctx.view.ShowReplug();
    ctx.view.SetReplugPrompt(ReplugPrompt::Unplug);
    const bool back = Watch(ctx, present, timing);
    ctx.view.CloseReplug();
    return back;
}
