#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "device/serial_comm.h"
#include "maintenance/maintenance_observer.h"
#include "run/link_step.h"
#include "run/link_step_presenter.h"
#include "run/run_outcome.h"
#include "run/sheet_state.h"

class CSerialComm;

// What a maintenance page gives the run it starts: the link, the page's view, the flags the
// window's pages share, and the flag that cancels it. The page's presenter turns it into a
// MaintenanceRunContext.
template <typename View>
struct MaintenanceContext {
    CSerialComm& link;
    View& view;
    SheetState& sheet;
    const std::atomic<bool>* cancel = nullptr;
    // The text of the last message box the run showed.
    std::string lastMessage;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};

// The end every presented maintenance run shares: the presenter's last message goes into the
// page's context and the outcome, and a file the link sends after the run (when the presenter is
// gone) is told in the page's view.
template <typename View>
RunOutcome EndPresentedRun(MaintenanceContext<View>& ctx, const LinkStepPresenter& presenter, RunOutcome outcome)
{
    RunView& view = ctx.view;
    ctx.link.SetTransferErrorCallback([&view](const std::string& systemText) { ShowSystemError(view, systemText); });
    ctx.lastMessage = presenter.LastMessage();
    outcome.message = ctx.lastMessage;
    return outcome;
}

// A pause between two steps that a cancelled run does not sit out; false when cancelled.
bool PauseUnlessCancelled(const std::atomic<bool>* cancel, std::chrono::milliseconds duration);

// Opens the port and links with the unit as every run does (OpenLink), for a maintenance run.
RunOutcome OpenRunLink(MaintenanceRunContext& ctx, const std::string& port);

// The main firmware's version (command 108 item 1), which also tells the link whether the unit
// uses the older parameter layout: ReadingFirmware started, Learnt(Firmware) when the unit
// answered, ReadingFirmware ended. Nothing when the unit did not answer; *legacy (if given) then
// false.
std::optional<std::string> ReadRunFirmware(MaintenanceRunContext& ctx, bool* legacy = nullptr);

// The outcome of a run that got past the link: the result, Cancelled when the user ended a run
// that did not do its job.
RunOutcome OutcomeOf(const MaintenanceRunContext& ctx, RunResult result);

// The run's outcome told to the observer as its last fact, and returned.
RunOutcome Ended(MaintenanceRunContext& ctx, RunOutcome outcome);

// The end of the one request of a run that changes the unit (a settings write, a format): the link
// closed, the step ended or failed, the outcome. A request that reached the unit unanswered may
// have been carried out all the same: the failure and the outcome say so (as `change`).
RunOutcome ChangingRequestOutcome(MaintenanceRunContext& ctx, RunStep step, const RequestResult& result,
                                  RunResult failed, UnconfirmedChange change);
