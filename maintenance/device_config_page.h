#pragma once
#include <mutex>
#include <optional>

#include "device/unit_text.h"
#include "maintenance/device_config_presenter.h"
#include "maintenance/device_params_view.h"
#include "maintenance/maintenance_page.h"
#include "protocol/device_params.h"

// The device parameter page's behaviour without its window: its handlers and the runs they start
// on the window's one worker, which the page shares with the other pages that drive the link. The
// handlers are called on the window's thread and never wait for a run; while any run of the window
// is alive, a handler that would start one does nothing.
class DeviceConfigPage : public MaintenancePage<DeviceParamsView> {
public:
    DeviceConfigPage(DeviceParamsView& view, CSerialComm& link, SheetState& sheet, RunWorker& worker, PortFn port);
    ~DeviceConfigPage();

    // Page handlers. Shown while no run is going, the page reads the unit.
    void OnShowWindow(bool show);
    void OnBnClickedSet();
    void OnBnClickedQuery();
    // The sheet's control lock for this page: buttons 1027 and 1010.
    void EnableControls(bool enable);

private:
    void StartQuery();
    // The ten fields that a hidden page or a new query empties; road alert, the alert and alarm
    // fields and the database version keep their text.
    void ClearFields();
    // The dialog hand-off; the runs have presenters of their own.
    DeviceConfigPresenter m_presenter;
    mutable std::mutex m_mutex;  // guards what follows, shared with the run's thread
    // What the dialog opens on: the unit's own record as the last query read it, and the
    // identification code the page shows (empty while the fields are cleared).
    std::optional<CDeviceParams> m_record;
    std::optional<UnitText> m_deviceId;
};
