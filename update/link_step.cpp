#include "update/link_step.h"

#include <chrono>

#include "device/cancellable_pause.h"
#include "device/serial_comm.h"
#include "text/catalogue.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforeConnectPass = 1000ms;
constexpr auto kPauseBeforeLinkRequest = 1000ms;
// A unit that keeps accepting the link request but never reports a link is given up after this
// many passes, as if it had refused the request.
constexpr int kMaxConnectPasses = 10;
constexpr auto kCancelLook = 50ms;

bool Pause(LinkContext& ctx, std::chrono::milliseconds duration)
{
    return PauseUnless([&ctx] { return ctx.Cancelled(); }, duration, kCancelLook);
}

RunOutcome Failed(LinkContext& ctx, RunResult result, const char* message, const char* caption)
{
    ctx.view.CloseWait();
    ctx.link.Close();
    ctx.sheet.connected = false;
    if (message != nullptr && !ctx.Cancelled()) {
        ctx.lastMessage = message;
        ctx.view.Message(message, caption);
    }
    RunOutcome outcome;
    outcome.result = ctx.Cancelled() ? RunResult::Cancelled : result;
    outcome.message = ctx.lastMessage;
    return outcome;
}

}  // namespace

RunOutcome OpenLink(LinkContext& ctx, const std::string& port)
{
    ctx.sheet.connected = false;
    // A file that cannot be read while it is sent is told in the system's words, through the view
    // of the run that sends it.
    RunView& view = ctx.view;
    ctx.link.SetTransferErrorCallback(
        [&view](const std::string& systemText) { view.Message(systemText, Text(TextId::SystemErrorCaption)); });
    if (!ctx.link.Open(port)) {
        RunOutcome outcome =
            Failed(ctx, RunResult::PortOpenFailed, Text(TextId::CannotOpenPort), Text(TextId::ErrorCaption));
        outcome.openError = ctx.link.LastOpenError();
        return outcome;
    }
    for (int pass = 0; pass < kMaxConnectPasses; ++pass) {
        if (!Pause(ctx, kPauseBeforeConnectPass)) {
            break;
        }
        ctx.view.ShowWait();
        if (ctx.link.GetCmd113() != 0) {
            ctx.sheet.connected = true;
            return {};
        }
        if (!Pause(ctx, kPauseBeforeLinkRequest) || !ctx.link.SetCmd113()) {
            break;
        }
    }
    return Failed(ctx, RunResult::LinkRefused, Text(TextId::CannotLink), Text(TextId::ErrorCaption));
}

std::optional<std::string> ReadMainFirmware(LinkContext& ctx, FirmwareOptions* options)
{
    ctx.link.SetLegacyFormat(false);
    ctx.sheet.legacyFirmware = false;
    *options = {};
    const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemMainFirmware);
    if (!info) {
        return std::nullopt;
    }
    *options = FirmwareOptionsFor(info->firmwareVersion);
    ctx.link.SetLegacyFormat(options->legacy);
    ctx.sheet.legacyFirmware = options->legacy;
    return info->firmwareVersion;
}
