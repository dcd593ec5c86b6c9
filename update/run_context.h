#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "update/link_step.h"
#include "update/run_outcome.h"
#include "update/sheet_state.h"
#include "update/update_view.h"

class CSerialComm;

// A run of the update page.
using RunContext = RunContextOf<UpdateView>;

// Opens the port and links for a run of the update page; a failure has ended the run.
RunOutcome OpenPageLink(RunContext& ctx, const std::string& port);

// The transfer's progress on the update page (the window sends it the transfers of its runs): the bar's range and
// position, and "%.1f KB / %.1f KB" in the second status line.
void ShowTransferProgress(UpdateView& view, std::int64_t done, std::int64_t total);

// A message box of the run's, remembered as the run's last message.
void ShowMessage(RunContext& ctx, const std::string& text, const std::string& caption);
// The same, captioned with the application's title.
void ShowApplicationMessage(RunContext& ctx, const std::string& text);

// The sheet's control lock as the update page takes part in it: the other pages' buttons and the
// close box (through the view), this page's action buttons and run controls, and the busy flag.
void EnableControls(UpdateView& view, SheetState& sheet, bool enable);
inline void Lock(RunContext& ctx)
{
    EnableControls(ctx.view, ctx.sheet, false);
}
inline void Unlock(RunContext& ctx)
{
    EnableControls(ctx.view, ctx.sheet, true);
}
// Combo 1000, button 1001, check box 1147, button 1117 and combo 1142.
void EnableRunControls(UpdateView& view, bool enable);
// Buttons 1002, 1067 and 1117; enabling also gives 1001 its caption "更新資料庫" again.
void EnableActionButtons(UpdateView& view, bool enable);

// The common ending of the update page's runs: the link closed, then the page reset.
void EndRun(RunContext& ctx);
// The page's part of that ending: unlocked, run controls enabled, progress and status lines
// cleared, the unit no longer counted as linked.
void ResetPageAfterRun(UpdateView& view, SheetState& sheet);
