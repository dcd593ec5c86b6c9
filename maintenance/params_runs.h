#pragma once
#include <optional>
#include <string>

#include "device/device_settings.h"
#include "device/unit_text.h"
#include "maintenance/device_params_view.h"
#include "maintenance/maintenance_context.h"
#include "maintenance/params_change.h"
#include "protocol/device_params.h"
#include "update/db_version_text.h"
#include "update/run_outcome.h"

// The device parameter page's runs, each on the calling thread from opening the port to closing
// it, each holding the sheet's control lock while it works and ending with its outcome.

using ParamsRunContext = MaintenanceContext<DeviceParamsView>;

// What a query read; an item is empty when its query got no answer. Texts as the page shows them.
struct DeviceReadings {
    std::optional<std::string> secondFirmware;
    std::optional<std::string> mainFirmware;
    std::optional<UnitText> deviceId;
    std::optional<CDeviceParams> params;  // as the page shows it: sign and magnitude, values bounded
    std::optional<CDeviceParams> reportedParams;  // the unit's own bytes
    int poiCount = 0;
    std::optional<DbVersion> dbVersion;
};

// Links and reads command 108 items 0 to 4, 100 ms apart, showing each in its fields before the
// next is asked for; the main firmware's answer tells whether the unit has the older layout. A
// query without an answer leaves its fields as they were and the others still run.
RunOutcome RunParamsQuery(ParamsRunContext& ctx, const std::string& port, DeviceReadings* readings);

// Links and writes the settings with command 104: "參數設定完成" or "參數設定失敗".
RunOutcome RunParamsSet(ParamsRunContext& ctx, const std::string& port, const DeviceSettings& settings);

// Links, reads the unit's identification code and record, changes the fields the change names and
// writes the result, so that every other setting stays as the unit has it. Nothing is written when
// the record cannot be read, or when the change names settings the unit's firmware does not have.
// *sent receives what was written.
RunOutcome RunParamsChange(ParamsRunContext& ctx, const std::string& port, const ParamsChange& change,
                           DeviceSettings* sent);
