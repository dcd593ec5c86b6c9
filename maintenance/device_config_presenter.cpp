/*
 * Reports a parameter run's progress on the page by turning link steps into control locking, wait
 * display, messages and field texts; LinkStepPresenter handles any step not overridden here. Each
 * run gets its own presenter through Presented, which calls Begin, runs the link-level routine
 * with a MaintenanceRunContext, and passes the result to EndPresentedRun. m_linked records whether
 * the linking step ended, and RunEnded closes the wait display only then, while the controls are
 * enabled again at the end of every run.
 */
#include "maintenance/device_config_presenter.h"

#include "maintenance/config_setting_model.h"
#include "device/serial_comm.h"
#include "maintenance/maintenance_messages.h"
#include "maintenance/param_texts.h"
#include "text/catalogue.h"

DeviceConfigPresenter::DeviceConfigPresenter(DeviceParamsView& view, SheetState& sheet, const std::atomic<bool>* cancel)
    : LinkStepPresenter(view, sheet), m_page(view), m_cancel(cancel)
{}

void DeviceConfigPresenter::Begin()
{
    m_window.Check("the device parameter page");
    // Reset at the start of each run, so a run that never links does not close a wait it never
    // opened.
    m_linked = false;
}

bool DeviceConfigPresenter::EditSettings(ConfigSettingModel& model)
{
    m_window.Check("the device parameter page");
    return m_page.RunConfigSettingDialog(model);
}

// The sheet's control lock as the page takes part in it: the other pages and the close box, the
// page's own buttons, and the busy flag.
void DeviceConfigPresenter::EnableControls(bool enable)
{
    m_page.EnableSheet(enable);
    EnablePageButtons(m_page, enable);
    m_sheet.busy = !enable;
}

void DeviceConfigPresenter::StepStarted(RunStep step, std::uint32_t piece)
{
    if (step == RunStep::OpeningPort) {
        // Opening the port locks the sheet and sets the busy flag, which the page's show handler
        // reads to avoid starting a query.
        EnableControls(false);
    } else if (step == RunStep::ReadingFirmware) {
        // Cleared before the firmware is read, so a failed read does not leave the previous unit's
        // flag; Learnt sets it from the reply.
        m_sheet.legacyFirmware = false;
    }
    LinkStepPresenter::StepStarted(step, piece);
}

void DeviceConfigPresenter::StepEnded(RunStep step, std::uint32_t piece)
{
    if (step == RunStep::Linking) {
        m_linked = true;
    } else if (step == RunStep::WritingParams) {
        // The wait display closes before the message so the message is not hidden behind it.
        m_page.CloseWait();
        ShowMessage(ParamsWrittenText(), m_page.ApplicationTitle());
    }
    LinkStepPresenter::StepEnded(step, piece);
}

void DeviceConfigPresenter::StepFailed(const StepFailure& failure)
{
    // Only a failed write gets its own handling; every other failure goes to the shared link
    // presenter.
    if (failure.step != RunStep::WritingParams) {
        LinkStepPresenter::StepFailed(failure);
        return;
    }
    m_page.CloseWait();
    // A cancelled write shows no message; the wait is closed either way.
    if (!failure.cancelled) {
        // A write that reached the unit unanswered may have been taken all the same.
        ShowMessage(ParamsWriteFailedText(failure.unconfirmed), m_page.ApplicationTitle());
    }
}

void DeviceConfigPresenter::Learnt(UnitFact fact, const UnitIdentity&, bool legacyFirmware)
{
    if (fact == UnitFact::Firmware) {
        m_sheet.legacyFirmware = legacyFirmware;
    }
}

void DeviceConfigPresenter::Read(UnitFact fact, const DeviceReadings& readings, bool)
{
    switch (fact) {
    case UnitFact::SecondFirmware:
        m_page.SetText(ParamsCtl::SecondFirmware, readings.secondFirmware.value_or(""));
        break;
    case UnitFact::Firmware:
        m_page.SetText(ParamsCtl::MainFirmware, readings.mainFirmware.value_or(""));
        break;
    case UnitFact::DeviceId:
        m_page.SetText(ParamsCtl::DeviceId, readings.deviceId ? readings.deviceId->text : std::string());
        break;
    case UnitFact::Params:
        // The field texts depend on the legacy flag that the firmware step of the same run set.
        if (readings.params) {
            for (const auto& [id, text] :
                 ParamsFieldTexts(*readings.params, readings.poiCount, m_sheet.legacyFirmware)) {
                m_page.SetText(id, text);
            }
        }
        break;
    case UnitFact::DbVersion:
        // Without a reading the database version keeps its previous text.
        if (readings.dbVersion) {
            m_page.SetText(ParamsCtl::DbVersion, UnitDbVersionText(*readings.dbVersion));
        }
        break;
    default:
        break;
    }
}

void DeviceConfigPresenter::RunEnded(const RunOutcome&)
{
    if (m_linked) {
        m_page.CloseWait();
    }
    EnableControls(true);
}

namespace {

template <typename Run>
RunOutcome Presented(ParamsRunContext& ctx, Run run)
{
    // A fresh presenter per run keeps m_linked and the per-run state apart from the page's own
    // dialog presenter.
    DeviceConfigPresenter presenter(ctx.view, ctx.sheet, ctx.cancel);
    presenter.Begin();
    MaintenanceRunContext runContext{ctx.link, presenter, ctx.cancel};
    return EndPresentedRun(ctx, presenter, run(runContext));
}

}  // namespace

RunOutcome RunParamsQuery(ParamsRunContext& ctx, const std::string& port, DeviceReadings* readings)
{
    return Presented(ctx, [&](MaintenanceRunContext& run) { return RunParamsQuery(run, port, readings); });
}

RunOutcome RunParamsSet(ParamsRunContext& ctx, const std::string& port, const DeviceSettings& settings)
{
    return Presented(ctx, [&](MaintenanceRunContext& run) { return RunParamsSet(run, port, settings); });
}

RunOutcome RunParamsChange(ParamsRunContext& ctx, const std::string& port, const ParamsChange& change,
                           DeviceSettings* sent)
{
    return Presented(ctx, [&](MaintenanceRunContext& run) {
        // The change routine reports whether the firmware is legacy, but this wrapper discards
        // that flag.
        bool legacy = false;
        return RunParamsChange(run, port, change, sent, &legacy);
    });
}
