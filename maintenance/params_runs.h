#pragma once
#include <string>

#include "device/device_settings.h"
#include "maintenance/maintenance_context.h"
#include "maintenance/params_change.h"
#include "run/run_outcome.h"

// The device parameter page's runs, each on the calling thread from opening the port to closing
// it, each reporting what it does to its observer and ending with RunEnded and its outcome. They
// hold no control and no text: DeviceConfigPresenter shows them on the page, the command line
// prints them.

// Links and reads command 108 items 0 to 4, 100 ms apart, reporting each (Read) before the next is
// asked for; the main firmware's answer tells whether the unit has the older layout. A query
// without an answer leaves its item empty and the others still run.
RunOutcome RunParamsQuery(MaintenanceRunContext& ctx, const std::string& port, DeviceReadings* readings);

// Links and writes the settings with command 104 (WritingParams).
RunOutcome RunParamsSet(MaintenanceRunContext& ctx, const std::string& port, const DeviceSettings& settings);

// Links, reads the unit's identification code and record, changes the fields the change names and
// writes the result, so that every other setting stays as the unit has it. Nothing is written when
// the record cannot be read, or when the change names settings the unit's firmware does not have.
// *sent receives what was written, *legacyFirmware whether the unit has the older layout.
RunOutcome RunParamsChange(MaintenanceRunContext& ctx, const std::string& port, const ParamsChange& change,
                           DeviceSettings* sent, bool* legacyFirmware);
