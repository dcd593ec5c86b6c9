#include "run/link_step.h"

#include <chrono>

#include "device/cancellable_pause.h"
#include "device/serial_comm.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeConnectPass = 1000ms;
constexpr auto kPauseBeforeLinkRequest = 1000ms;
// A unit that keeps accepting the link request but never reports a link is given up after this
// many passes, as if it had refused the request.
constexpr int kMaxConnectPasses = 10;
constexpr auto kCancelLook = 50ms;

bool Pause(RunContext& ctx, std::chrono::milliseconds duration)
{
    return PauseUnless([&ctx] { return ctx.Cancelled(); }, duration, kCancelLook);
}

RunOutcome Failed(RunContext& ctx, RunStep step, RunResult result)
{
    ctx.link.Close();
    StepFailure failure;
    failure.step = step;
    failure.cancelled = ctx.Cancelled();
    ctx.observer.StepFailed(failure);
    RunOutcome outcome;
    outcome.result = failure.cancelled ? RunResult::Cancelled : result;
    return outcome;
}

}  // namespace

RunOutcome OpenLink(RunContext& ctx, const std::string& port)
{
    ctx.observer.StepStarted(RunStep::OpeningPort, 0);
    // A file that cannot be read while it is sent is told in the system's words, to the observer of
    // the run that sends it.
    RunObserver& observer = ctx.observer;
    ctx.link.SetTransferErrorCallback(
        [&observer](const std::string& systemText) { observer.LocalFileUnreadable(systemText); });
    if (!ctx.link.Open(port)) {
        RunOutcome outcome = Failed(ctx, RunStep::OpeningPort, RunResult::PortOpenFailed);
        outcome.openError = ctx.link.LastOpenError();
        return outcome;
    }
    ctx.observer.StepEnded(RunStep::OpeningPort, 0);
    for (int pass = 0; pass < kMaxConnectPasses; ++pass) {
        if (!Pause(ctx, kPauseBeforeConnectPass)) {
            break;
        }
        ctx.observer.StepStarted(RunStep::Linking, 0);
        if (ctx.link.GetCmd113() != 0) {
            ctx.observer.StepEnded(RunStep::Linking, 0);
            return {};
        }
        if (!Pause(ctx, kPauseBeforeLinkRequest) || !ctx.link.SetCmd113()) {
            break;
        }
    }
    return Failed(ctx, RunStep::Linking, RunResult::LinkRefused);
}

std::optional<std::string> ReadMainFirmware(CSerialComm& link, FirmwareOptions* options)
{
    link.SetLegacyFormat(false);
    *options = {};
    const std::optional<DeviceInfo> info = link.SendCmd108(Cmd108::kItemMainFirmware);
    if (!info) {
        return std::nullopt;
    }
    *options = FirmwareOptionsFor(info->firmwareVersion);
    link.SetLegacyFormat(options->legacy);
    return info->firmwareVersion;
}
