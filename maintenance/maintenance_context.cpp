/*
 * Shared steps of the maintenance runs: a pause that cancellation cuts short, opening the link,
 * reading the firmware with its observer events, and turning a request's result into the run's
 * outcome. The observer hears a step's start before its end or failure, and a changing request
 * closes the link before the observer hears how it ended.
 */
#include "maintenance/maintenance_context.h"

#include "device/cancellable_pause.h"
#include "device/serial_comm.h"
#include "run/firmware_options.h"

namespace {
// A cancelled run is noticed within this time by a pause.
constexpr std::chrono::milliseconds kCancelLook{50};
}  // namespace

bool PauseUnlessCancelled(const std::atomic<bool>* cancel, std::chrono::milliseconds duration)
{
    // A null cancel pointer never counts as cancelled.
    return PauseUnless([cancel] { return cancel != nullptr && cancel->load(); }, duration, kCancelLook);
}

RunOutcome OpenRunLink(MaintenanceRunContext& ctx, const std::string& port)
{
    RunContext run{ctx.link, ctx.observer, ctx.cancel};
    return OpenLink(run, port);
}

std::optional<std::string> ReadRunFirmware(MaintenanceRunContext& ctx, bool* legacy)
{
    ctx.observer.StepStarted(RunStep::ReadingFirmware, 0);
    FirmwareOptions options;
    std::optional<std::string> version = ReadMainFirmware(ctx.link, &options);
    if (version) {
        UnitIdentity unit;
        unit.firmwareVersion = *version;
        ctx.observer.Learnt(UnitFact::Firmware, unit, options.legacy);
    }
    ctx.observer.StepEnded(RunStep::ReadingFirmware, 0);
    // Written whether or not the unit answered, from what ReadMainFirmware left in options.
    if (legacy != nullptr) {
        *legacy = options.legacy;
    }
    return version;
}

RunOutcome OutcomeOf(const MaintenanceRunContext& ctx, RunResult result)
{
    RunOutcome outcome;
    // Done stands even when the flag was set afterwards; any other result becomes Cancelled once
    // the flag is set, so a failure caused by cancelling reads as Cancelled.
    outcome.result = result != RunResult::Done && ctx.Cancelled() ? RunResult::Cancelled : result;
    return outcome;
}

RunOutcome Ended(MaintenanceRunContext& ctx, RunOutcome outcome)
{
    ctx.observer.RunEnded(outcome);
    return outcome;
}

RunOutcome ChangingRequestOutcome(MaintenanceRunContext& ctx, RunStep step, const RequestResult& result,
                                  RunResult failed, UnconfirmedChange change)
{
    // Closed first, so the link is already shut when the observer hears the end or failure.
    ctx.link.Close();
    if (result) {
        ctx.observer.StepEnded(step, 0);
    } else {
        StepFailure failure;
        failure.step = step;
        failure.cancelled = ctx.Cancelled();
        failure.unconfirmed = result.Unconfirmed();
        ctx.observer.StepFailed(failure);
    }
    // The outcome still passes through OutcomeOf, so a cancelled failure reports Cancelled rather
    // than `failed`.
    RunOutcome outcome = OutcomeOf(ctx, result ? RunResult::Done : failed);
    if (result.Unconfirmed()) {
        // Only an unanswered request carries the change, which the caller must pass in.
        outcome.unconfirmed = change;
    }
    return outcome;
}
