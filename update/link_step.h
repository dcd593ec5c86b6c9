#pragma once
#include <atomic>
#include <optional>
#include <string>

#include "run/run_observer.h"
#include "update/firmware_options.h"
#include "update/run_outcome.h"
#include "update/run_view.h"
#include "update/sheet_state.h"

class CSerialComm;

// What a run works with: the link it alone opens and closes, the observer it reports to, and the
// flag that cancels it.
struct RunContext {
    CSerialComm& link;
    RunObserver& observer;
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};

// Opens the port and links with the unit: the connection loop every run that talks to the unit
// starts with, whichever page it belongs to. From here on a read error of a file the link sends is
// reported to the observer. Done when the unit reported a link. Otherwise the link is closed again,
// the failed step reported (OpeningPort or Linking) and the outcome says why.
RunOutcome OpenLink(RunContext& ctx, const std::string& port);

// The main firmware's version (command 108 item 1) and the options it implies; the legacy format
// is set on the link accordingly. Nothing when the unit did not answer: the link then assumes newer
// firmware and the options keep their defaults.
std::optional<std::string> ReadMainFirmware(CSerialComm& link, FirmwareOptions* options);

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

// What a run of a maintenance page works with: the link, its page's view, the flags the window's
// pages share, and the flag that cancels it.
template <typename View>
struct RunContextOf {
    CSerialComm& link;
    View& view;
    SheetState& sheet;
    const std::atomic<bool>* cancel = nullptr;
    // The text of the last message box the run showed.
    std::string lastMessage;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};
