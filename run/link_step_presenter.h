#pragma once
#include <cstdint>
#include <string>

#include "run/run_observer.h"
#include "run/run_view.h"
#include "run/sheet_state.h"

// The link step as any page shows it in its view: the wait dialog while linking, the message of a
// link that failed ("無法連結裝置，請重試" or "無法連結裝置,請確認是否選擇到正確通訊埠或請檢查機器", or a
// file's read error in a box captioned "Error"), and the sheet's flag of a linked unit. The pages'
// presenters build on it; the steps after the link are theirs.
class LinkStepPresenter : public RunObserver {
public:
    LinkStepPresenter(RunView& view, SheetState& sheet) : m_view(view), m_sheet(sheet) {}

    void StepStarted(RunStep step, std::uint32_t piece) override;
    void StepEnded(RunStep step, std::uint32_t piece) override;
    void StepFailed(const StepFailure& failure) override;
    void Learnt(UnitFact, const UnitIdentity&, bool) override {}
    void UnitCameBack(const UnitBack&) override {}
    void LocalFileUnreadable(const std::string& systemText) override;
    void TransferProgress(const TransferState&) override {}
    bool Ask(Question) override { return false; }
    bool UserEndedWait() override { return false; }
    void RunEnded(const RunOutcome&) override {}

    // The text of the last message box shown.
    const std::string& LastMessage() const { return m_lastMessage; }

protected:
    void ShowMessage(const std::string& text, const std::string& caption);
    RunView& m_view;
    SheetState& m_sheet;
    std::string m_lastMessage;
};

// A file's read error in the system's words, in a box captioned "Error".
void ShowSystemError(RunView& view, const std::string& systemText);
