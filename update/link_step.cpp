#include "update/link_step.h"

#include <chrono>

#include "device/serial_comm.h"
#include "update/update_texts.h"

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
    for (auto left = duration; left > 0ms; left -= kCancelLook) {
        if (ctx.Cancelled()) {
            return false;
        }
        std::this_thread::sleep_for(std::min(left, kCancelLook));
    }
    return !ctx.Cancelled();
}

RunOutcome Ended(RunContext& ctx, RunResult result)
{
    RunOutcome outcome;
    outcome.result = result;
    outcome.message = ctx.lastMessage;
    return outcome;
}

}  // namespace

RunOutcome OpenLink(RunContext& ctx, const std::string& port)
{
    ctx.sheet.connected = false;
    if (!ctx.link.Open(port)) {
        ShowMessage(ctx, texts::kCannotOpenPort, texts::kErrorCaption);
        EndRun(ctx);
        RunOutcome outcome = Ended(ctx, RunResult::PortOpenFailed);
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
    ctx.view.SetText(Ctl::Update, texts::kUpdateCaption);
    ctx.view.CloseWait();
    EndRun(ctx);
    if (ctx.Cancelled()) {
        return Ended(ctx, RunResult::Cancelled);
    }
    ShowMessage(ctx, texts::kCannotLink, texts::kErrorCaption);
    ctx.view.Enable(Ctl::Query, true);
    return Ended(ctx, RunResult::LinkRefused);
}
