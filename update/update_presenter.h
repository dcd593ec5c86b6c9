#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "device/thread_owner.h"
#include "run/link_step.h"
#include "run/link_step_presenter.h"
#include "run/replug_sequence.h"
#include "run/sheet_state.h"
#include "update/update_runs.h"
#include "update/update_view.h"

// The caption button 1001 shows: "更新資料庫", "更新中" or "DB 檢查". The presenter keeps it; nothing
// reads it back from the window.
enum class UpdateCaption { Update, Updating, DbCheck };

// The update page's presenter: turns what the update page's runs report into the page's controls,
// by their dialog ids, its message boxes, wait and replug dialogs, and the sheet's flags. It alone
// knows the page's caption rules. The page calls it on the window's thread between runs; a run's
// reports come on the run's thread while the window's thread leaves it alone.
class UpdatePresenter : public LinkStepPresenter {
public:
    UpdatePresenter(UpdateView& view, SheetState& sheet);

    // A run of this kind is about to start.
    void Begin(UpdateRunKind kind);
    // Told where the unit came back after a replug, before the new pass opens that port.
    void SetUnitBackHandler(std::function<void(const UnitBack&)> handler) { m_onUnitBack = std::move(handler); }

    // What the Update button shows when a run starts (and again when a replug starts a new pass):
    // the identification fields and status lines cleared, the caption "更新中", the page locked.
    void ShowUpdateStarting();
    // The sheet's control lock as the update page takes part in it: the other pages' buttons and the
    // close box, this page's action buttons and run controls, and the busy flag.
    void EnableControls(bool enable);
    // Combo 1000, button 1001, check box 1147, button 1117 and combo 1142.
    void EnableRunControls(bool enable);
    // Buttons 1002, 1067 and 1117; enabling also gives 1001 its caption "更新資料庫" again.
    void EnableActionButtons(bool enable);
    // The page after a run: unlocked, run controls enabled, progress and status lines cleared, the
    // unit no longer counted as linked.
    void ResetPageAfterRun();
    // The page given back once an update has installed the database, or found it there already:
    // the update button's own caption, every control enabled.
    void GiveBackAfterInstall();
    // Button 1001's caption.
    void SetUpdateCaption(UpdateCaption caption);
    UpdateCaption ShownUpdateCaption() const { return m_updateCaption; }
    // The transfer's progress while the update page owns the transfer: the bar's range and
    // position, and "%.1f KB / %.1f KB" in the second status line.
    void ShowTransferProgress(std::int64_t done, std::int64_t total);
    // The question before a POI clear: "程式將刪除裝置內POI資料,請問是否刪除?".
    bool AskPoiClear();

    // What the runs report.
    void StepStarted(RunStep step, std::uint32_t piece) override;
    void StepEnded(RunStep step, std::uint32_t piece) override;
    void StepFailed(const StepFailure& failure) override;
    void Learnt(UnitFact fact, const UnitIdentity& unit, bool legacyFirmware) override;
    void UnitCameBack(const UnitBack& back) override;
    void TransferProgress(const TransferState& state) override;
    bool Ask(Question question) override;
    bool UserEndedWait() override;
    void RunEnded(const RunOutcome& outcome) override;

private:
    void ShowMessages(const StepFailure& failure);
    void Unlock() { EnableControls(true); }
    void Lock() { EnableControls(false); }
    bool UpdateKind() const { return m_kind == UpdateRunKind::Update || m_kind == UpdateRunKind::Identify; }

    UpdateView& m_page;
    ThreadOwner m_window;  // the thread the page's handlers run on
    UpdateRunKind m_kind = UpdateRunKind::Update;
    UpdateCaption m_updateCaption = UpdateCaption::Update;
    std::string m_baseCaption;  // the wait dialog's caption when the listing began
    bool m_linked = false;
    bool m_transferFailed = false;  // a transfer failed: the replug step or the run's end follows
    std::function<void(const UnitBack&)> m_onUnitBack;
};
