#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "update/link_step.h"
#include "update/run_outcome.h"
#include "update/sheet_state.h"

class CSerialComm;

// A run of a maintenance page.
template <typename View>
using MaintenanceContext = RunContextOf<View>;

// A pause between two steps that a cancelled run does not sit out; false when cancelled.
bool PauseUnlessCancelled(const std::atomic<bool>* cancel, std::chrono::milliseconds duration);

// The sheet's control lock as a maintenance page takes part in it: the other pages and the close
// box through the view, the page's own buttons, and the busy flag.
template <typename View>
void EnableControls(MaintenanceContext<View>& ctx, bool enable)
{
    ctx.view.EnableSheet(enable);
    EnablePageButtons(ctx.view, enable);
    ctx.sheet.busy = !enable;
}

// A message box of the run's, captioned with the application's title (or the caption given) and
// remembered as the run's last message.
template <typename View>
void ShowRunMessage(MaintenanceContext<View>& ctx, const std::string& text, const std::string& caption = {})
{
    ctx.lastMessage = text;
    ctx.view.Message(text, caption.empty() ? ctx.view.ApplicationTitle() : caption);
}

// Opens the port and links with the unit as every run does. On failure the link step has shown its
// message and closed the link, and the sheet is unlocked again.
template <typename View>
RunOutcome OpenRunLink(MaintenanceContext<View>& ctx, const std::string& port)
{
    RunOutcome outcome = OpenLinkFor(ctx, port);
    if (!outcome.Succeeded()) {
        EnableControls(ctx, true);
    }
    return outcome;
}

// The main firmware's version (command 108 item 1), which also tells the link and the sheet
// whether the unit uses the older parameter layout. Nothing when the unit did not answer.
template <typename View>
std::optional<std::string> ReadRunFirmware(MaintenanceContext<View>& ctx)
{
    ctx.sheet.legacyFirmware = false;
    FirmwareOptions options;
    std::optional<std::string> version = ReadMainFirmware(ctx.link, &options);
    ctx.sheet.legacyFirmware = options.legacy;
    return version;
}

// The outcome of a run that got past the link: the result, Cancelled when the user ended a run
// that did not do its job, and the last message.
template <typename View>
RunOutcome RunEnded(const MaintenanceContext<View>& ctx, RunResult result)
{
    RunOutcome outcome;
    outcome.result = result != RunResult::Done && ctx.Cancelled() ? RunResult::Cancelled : result;
    outcome.message = ctx.lastMessage;
    return outcome;
}
