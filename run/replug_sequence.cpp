/*
 * Drives the replug step, in which the unit's port must first disappear from the port list and
 * then a unit port must appear. RunReplugSequence reports WaitingForUnplug and hands over to
 * Watch. Watch polls listPorts and feeds each successful scan to a ReplugWatch, which moves from
 * There to Gone to Back. Every pause goes through PauseUnless, so a cancelled run or a wait the
 * user ended makes Watch return nothing.
 */
#include "run/replug_sequence.h"

#include <algorithm>

#include "device/cancellable_pause.h"

namespace {

// The dialog's Esc and a cancelled run are noticed within this time, also during a pause.
constexpr std::chrono::milliseconds kCancelLook{50};

bool Contains(const std::vector<std::string>& ports, const std::string& name)
{
    return std::find(ports.begin(), ports.end(), name) != ports.end();
}

// Waits `duration`; false as soon as the user or the run ends the wait.
bool Pause(RunContext& ctx, std::chrono::milliseconds duration)
{
    return PauseUnless([&ctx] { return ctx.Cancelled() || ctx.observer.UserEndedWait(); }, duration, kCancelLook);
}

// One look every poll period, the first one period after the start. The look after the pause
// that follows the unit going comes right after that pause. *step is the phase the watch is in.
std::optional<UnitBack> Watch(RunContext& ctx, ReplugWatch& watch, const PortListFn& listPorts,
                              const ReplugTiming& timing, RunStep* step)
{
    bool waitPlug = false;
    bool promptPending = true;
    bool lookNow = false;
    for (;;) {
        if (!lookNow && !Pause(ctx, timing.poll)) {
            return std::nullopt;
        }
        lookNow = false;
        // The prompt is reported once, on the first pass after Gone; with lookNow set, that pass
        // comes straight after the pauseAfterGone pause.
        if (waitPlug && promptPending) {
            *step = RunStep::WaitingForPlugIn;
            ctx.observer.StepStarted(*step, 0);
            promptPending = false;
        }
        const PortScan scan = listPorts();
        // A failed scan never reaches watch, so a passing error can mark the unit neither gone nor
        // back.
        if (!scan.error.empty()) {
            continue;
        }
        const ReplugWatch::Seen seen = watch.Look(scan.ports);
        if (!waitPlug) {
            if (seen == ReplugWatch::Seen::Gone) {
                waitPlug = true;
                if (!Pause(ctx, timing.pauseAfterGone)) {
                    return std::nullopt;
                }
                lookNow = true;
            }
            continue;
        }
        if (seen == ReplugWatch::Seen::Back) {
            // Both settling pauses must finish, so an Esc during either returns nothing even
            // though the unit is already back.
            if (!Pause(ctx, timing.pauseBeforeStop) || !Pause(ctx, timing.pauseAfterStop)) {
                return std::nullopt;
            }
            return UnitBack{watch.Port(), scan.ports};
        }
    }
}

}  // namespace

ReplugWatch::ReplugWatch(const std::string& port)
{
    const std::size_t separator = port.find_last_of("/\\");
    // "/dev/ttyACM7" gives "ttyACM7", "COM7" stays "COM7", and "\\.\COM7" gives "COM7", since both
    // separators are looked for.
    m_port = separator == std::string::npos ? port : port.substr(separator + 1);
}

ReplugWatch::Seen ReplugWatch::Look(const std::vector<std::string>& listed)
{
    switch (m_seen) {
    case Seen::There:
        if (Contains(listed, m_port)) {
            // Keeping the last list with the unit present lets the look that finds it gone tell
            // which ports are new in that same look.
            m_previous = listed;
            return m_seen;
        }
        m_seen = Seen::Gone;
        for (const std::string& port : listed) {
            // A port counts as seen while gone only if the previous look also listed it, so a port
            // new in this look can still be the unit's arrival; with no previous look, every
            // listed port counts.
            if (!m_previous || Contains(*m_previous, port)) {
                m_listedWhileGone.insert(port);
            }
        }
        return m_seen;
    case Seen::Gone: {
        std::vector<std::string> arrived;
        for (const std::string& port : listed) {
            if (m_listedWhileGone.count(port) == 0) {
                arrived.push_back(port);
            }
        }
        if (arrived.empty()) {
            // With no arrival, all ports listed now join the seen set, so a later arrival is
            // judged against every earlier look.
            m_listedWhileGone.insert(listed.begin(), listed.end());
            return m_seen;
        }
        // Watching COM7, arrivals {COM9, COM7} keep COM7, and {COM9, COM11} pick COM9.
        if (!Contains(arrived, m_port)) {
            m_port = arrived.front();
        }
        m_seen = Seen::Back;
        return m_seen;
    }
    // Back is final: later looks change nothing.
    case Seen::Back:
        break;
    }
    return m_seen;
}

std::optional<UnitBack> RunReplugSequence(RunContext& ctx, const std::string& port, const PortListFn& listPorts,
                                          const ReplugTiming& timing)
{
    ReplugWatch watch(port);
    RunStep step = RunStep::WaitingForUnplug;
    ctx.observer.StepStarted(step, 0);
    // Watch moves step forward as the phases change, so a failure names the phase it happened in.
    std::optional<UnitBack> back = Watch(ctx, watch, listPorts, timing, &step);
    if (back) {
        ctx.observer.StepEnded(step, 0);
    } else {
        StepFailure failure;
        failure.step = step;
        // This flag tells a cancelled run apart from a wait the user ended; both return nothing.
        failure.cancelled = ctx.Cancelled();
        ctx.observer.StepFailed(failure);
    }
    return back;
}
