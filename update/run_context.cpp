/*
 * Holds the update page's shared run helpers: enabling and disabling its controls, showing
 * transfer progress, showing messages that the run context remembers, and ending a run.
 * OpenPageLink ends the run itself when linking fails. EndRun closes the link and then calls
 * ResetPageAfterRun, which unlocks the sheet and clears the progress and status lines.
 */
#include "update/run_context.h"

#include <algorithm>

#include "device/serial_comm.h"
#include "update/transfer_progress_text.h"
#include "text/catalogue.h"

void EnableRunControls(UpdateView& view, bool enable)
{
    for (Ctl id : {Ctl::Port, Ctl::Update, Ctl::DbOnly, Ctl::Query, Ctl::RegionCombo}) {
        view.Enable(id, enable);
    }
}

void EnableActionButtons(UpdateView& view, bool enable)
{
    for (Ctl id : {Ctl::DbUpload, Ctl::ClearPoi, Ctl::Query}) {
        view.Enable(id, enable);
    }
    if (enable) {
        view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
    }
}

void EnableControls(UpdateView& view, SheetState& sheet, bool enable)
{
    view.EnableSheet(enable);
    EnableActionButtons(view, enable);
    EnableRunControls(view, enable);
    // busy is the inverse of enable, so locking the controls marks the sheet busy.
    sheet.busy = !enable;
}

void ShowTransferProgress(UpdateView& view, std::int64_t done, std::int64_t total)
{
    // The bar counts in int: a transfer never carries more than CSerialComm::kMaxFileSize bytes.
    const auto bar = [](std::int64_t value) {
        // Both total and done are clamped to between 0 and kMaxFileSize before the int cast, so a
        // negative count shows as an empty bar.
        return static_cast<int>(std::clamp<std::int64_t>(value, 0, CSerialComm::kMaxFileSize));
    };
    // The range is set before the position, so the new position is not placed against the previous
    // range.
    view.SetProgressRange(bar(total));
    view.SetText(Ctl::ProgressText, FormatTransferProgress(done, total));
    view.SetProgress(bar(done));
}

void ShowMessage(RunContext& ctx, const std::string& text, const std::string& caption)
{
    // Stored before the box is shown, so the run's last message is recorded even while the box is
    // still open.
    ctx.lastMessage = text;
    ctx.view.Message(text, caption);
}

void ShowApplicationMessage(RunContext& ctx, const std::string& text)
{
    ShowMessage(ctx, text, ctx.view.ApplicationTitle());
}

RunOutcome OpenPageLink(RunContext& ctx, const std::string& port)
{
    RunOutcome outcome = OpenLinkFor(ctx, port);
    if (outcome.Succeeded()) {
        return outcome;
    }
    // The Update button's caption is restored before the run ends and the page resets.
    ctx.view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
    EndRun(ctx);
    if (outcome.result == RunResult::LinkRefused) {
        ctx.view.Enable(Ctl::Query, true);
    }
    return outcome;
}

void EndRun(RunContext& ctx)
{
    ctx.link.Close();
    ResetPageAfterRun(ctx.view, ctx.sheet);
}

void ResetPageAfterRun(UpdateView& view, SheetState& sheet)
{
    EnableControls(view, sheet, true);
    view.EnableCloseBox();
    EnableRunControls(view, true);
    view.SetProgress(0);
    view.SetText(Ctl::ProgressText, "");
    view.SetText(Ctl::Status, "");
    view.SetText(Ctl::SpareStatus, "");
    sheet.connected = false;
}
