#pragma once
#include <atomic>
#include <string>

#include "device/thread_owner.h"
#include "maintenance/device_params_view.h"
#include "maintenance/maintenance_context.h"
#include "maintenance/maintenance_observer.h"
#include "maintenance/params_runs.h"
#include "run/link_step.h"
#include "run/link_step_presenter.h"
#include "run/sheet_state.h"

class ConfigSettingModel;

// The device parameter page's presenter: turns what the page's runs report into the page's
// fields, by their dialog ids, its buttons, message boxes and wait dialog, and the sheet's flags;
// it hands the parameter dialog its model. It alone knows the page's controls and caption rules.
class DeviceConfigPresenter : public LinkStepPresenter, public MaintenanceObserver {
public:
    DeviceConfigPresenter(DeviceParamsView& view, SheetState& sheet, const std::atomic<bool>* cancel);

    // A run is about to start.
    void Begin();
    // The dialog "裝置參數設定" over the model, on the window's thread; true when it ended with OK.
    bool EditSettings(ConfigSettingModel& model);

    void StepStarted(RunStep step, std::uint32_t piece) override;
    void StepEnded(RunStep step, std::uint32_t piece) override;
    void StepFailed(const StepFailure& failure) override;
    void Learnt(UnitFact fact, const UnitIdentity& unit, bool legacyFirmware) override;
    void UnitCameBack(const UnitBack&) override {}
    void LocalFileUnreadable(const std::string& systemText) override
    {
        LinkStepPresenter::LocalFileUnreadable(systemText);
    }
    void TransferProgress(const TransferState&) override {}
    bool Ask(Question) override { return false; }
    bool UserEndedWait() override { return false; }
    void RunEnded(const RunOutcome& outcome) override;

    void Read(UnitFact fact, const DeviceReadings& readings, bool legacyFirmware) override;
    void VoiceFilesRefused(const std::vector<RefusedVoiceFile>&) override {}
    void VoiceFileStarted(const VoiceFileStep&) override {}
    void VoiceFilesCounted(int, int) override {}
    void VoiceFileSent(const VoiceFileStep&) override {}
    void VoiceFileFailed(const VoiceFileStep&, const TransferFault&) override {}
    void ListingNotWritten(const std::filesystem::path&, const std::string&) override {}

    using LinkStepPresenter::LastMessage;

private:
    void EnableControls(bool enable);

    DeviceParamsView& m_page;
    const std::atomic<bool>* m_cancel;
    ThreadOwner m_window;  // the thread the page's handlers run on
    bool m_linked = false;
};

// The parameter page's runs shown in its view: each makes the page's presenter, runs on the
// calling thread, and returns the outcome with the last message it showed.
using ParamsRunContext = MaintenanceContext<DeviceParamsView>;
RunOutcome RunParamsQuery(ParamsRunContext& ctx, const std::string& port, DeviceReadings* readings);
RunOutcome RunParamsSet(ParamsRunContext& ctx, const std::string& port, const DeviceSettings& settings);
RunOutcome RunParamsChange(ParamsRunContext& ctx, const std::string& port, const ParamsChange& change,
                           DeviceSettings* sent);
