#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "maintenance/device_params_view.h"
#include "protocol/device_params.h"
#include "update/run_outcome.h"
#include "update/run_worker.h"
#include "update/sheet_state.h"

class CSerialComm;

// The device parameter page's behaviour without its window: its handlers and the runs they start
// on the window's one worker, which the page shares with the other pages that drive the link. The
// handlers are called on the window's thread and never wait for a run; while any run of the window
// is alive, a handler that would start one does nothing.
class DeviceConfigPage {
public:
    // The port the window's runs use: the one selected on the update page.
    using PortFn = std::function<std::string()>;

    DeviceConfigPage(DeviceParamsView& view, CSerialComm& link, SheetState& sheet, RunWorker& worker, PortFn port);
    ~DeviceConfigPage();
    DeviceConfigPage(const DeviceConfigPage&) = delete;
    DeviceConfigPage& operator=(const DeviceConfigPage&) = delete;

    // Page handlers. Shown while no run is going, the page reads the unit.
    void OnShowWindow(bool show);
    void OnBnClickedSet();
    void OnBnClickedQuery();
    // The sheet's control lock for this page: buttons 1027 and 1010.
    void EnableControls(bool enable);

    bool RunActive() const { return m_worker.Active(); }
    RunOutcome LastOutcome() const;
    // Blocks until no run is alive (tests, shutdown).
    void WaitUntilIdle() { m_worker.WaitUntilIdle(); }

private:
    template <typename Run>
    bool StartRun(Run run);
    void StartQuery();
    // The ten fields that a hidden page or a new query empties; road alert, the alert and alarm
    // fields and the database version keep their text.
    void ClearFields();
    // The unit's record as the last query read it; the values a unit is assumed to have before
    // that.
    CDeviceParams RecordForDialog() const;

    DeviceParamsView& m_view;
    CSerialComm& m_link;
    SheetState& m_sheet;
    RunWorker& m_worker;
    PortFn m_port;

    mutable std::mutex m_mutex;  // guards what follows, shared with the run's thread
    std::optional<CDeviceParams> m_record;
    RunOutcome m_lastOutcome;
};
