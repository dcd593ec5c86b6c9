/*
 * Handles the parameter page: showing it or clicking Query starts a query run on the shared
 * worker. That run's thread stores the record and identification code it read under m_mutex.
 * Clicking Set builds a ConfigSettingModel from those values, lets the presenter run the dialog,
 * and starts a write run with the result. When StartRun refuses because another run is alive, the
 * button the handler greyed is enabled again.
 */
#include "maintenance/device_config_page.h"

#include <utility>

#include "maintenance/config_setting_model.h"
#include "maintenance/device_config_presenter.h"

// The presenter gets the worker's cancel flag, so the dialog hand-off and the runs share one
// cancellation.
DeviceConfigPage::DeviceConfigPage(DeviceParamsView& view, CSerialComm& link, SheetState& sheet, RunWorker& worker,
                                   PortFn port)
    : MaintenancePage(view, link, sheet, worker, std::move(port)), m_presenter(view, sheet, &worker.CancelFlag())
{}

DeviceConfigPage::~DeviceConfigPage()
{
    // The worker outlives the page; a run of this page uses it until the run is gone.
    WaitUntilIdle();
}

void DeviceConfigPage::EnableControls(bool enable)
{
    EnablePageButtons(m_view, enable);
}

// Only the code is reset, under the lock the run thread also takes; m_record stays, so a later
// dialog still opens on the last record read.
void DeviceConfigPage::ClearFields()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceId.reset();
    }
    for (ParamsCtl id : {ParamsCtl::DeviceId, ParamsCtl::AmMode, ParamsCtl::FunctionType, ParamsCtl::PoiCount,
                         ParamsCtl::SpeedCompensation, ParamsCtl::UtcOffset, ParamsCtl::MainFirmware,
                         ParamsCtl::AmSpeedLimit, ParamsCtl::CameraSpeedLimit, ParamsCtl::SecondFirmware}) {
        m_view.SetText(id, "");
    }
}

void DeviceConfigPage::OnShowWindow(bool show)
{
    // The page counts as idle only when no run of its own is alive and the sheet is not busy with
    // another page's run.
    const bool idle = !RunActive() && !m_sheet.busy;
    EnablePageButtons(m_view, idle);
    if (!idle || !show) {
        ClearFields();
    }
    if (show && idle) {
        StartQuery();
    }
}

void DeviceConfigPage::OnBnClickedQuery()
{
    if (RunActive()) {
        return;
    }
    ClearFields();
    m_view.Enable(ParamsCtl::Query, false);
    StartQuery();
}

void DeviceConfigPage::StartQuery()
{
    // The port is read on the window's thread and copied into the run.
    const std::string port = Port();
    const bool started = StartRun([this, port](ParamsRunContext& ctx) {
        DeviceReadings readings;
        RunOutcome outcome = RunParamsQuery(ctx, port, &readings);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only facts the query actually read replace the stored ones, so a failed query leaves the
        // earlier record in place.
        if (readings.reportedParams) {
            m_record = readings.reportedParams;
        }
        if (readings.deviceId) {
            m_deviceId = readings.deviceId;
        }
        return outcome;
    });
    if (!started) {
        m_view.Enable(ParamsCtl::Query, true);
    }
}

void DeviceConfigPage::OnBnClickedSet()
{
    if (RunActive()) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // The lock is held only while the model copies the record and code; the dialog runs unlocked,
    // so a run's thread is not blocked by it. A cleared code gives an empty UnitText.
    ConfigSettingModel model(m_record, m_deviceId.value_or(UnitText{}), m_sheet.legacyFirmware);
    lock.unlock();
    if (!m_presenter.EditSettings(model)) {
        return;  // cancelled: nothing is sent
    }
    // The settings are copied into the run by value, since the model is local to this handler.
    const DeviceSettings settings = model.Settings();
    const std::string port = Port();
    m_view.Enable(ParamsCtl::Set, false);
    const bool started = StartRun([settings, port](ParamsRunContext& ctx) {
        RunOutcome outcome = RunParamsSet(ctx, port, settings);
        if (outcome.Succeeded()) {
            // The unit's new settings take effect with a fresh database: the update page runs one
            // as soon as it is shown.
            ctx.sheet.startOnShow = true;
            ctx.view.ShowUpdatePage();
        }
        return outcome;
    });
    if (!started) {
        // Another run began while the dialog was open (the port-number command).
        m_view.Enable(ParamsCtl::Set, true);
    }
}
