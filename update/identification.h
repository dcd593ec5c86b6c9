#pragma once
#include <string>

#include "update/firmware_options.h"
#include "update/run_context.h"
#include "update/run_outcome.h"

// The unit's identification over an open link: its main firmware and the options it implies, the
// database files it lists, its database version and region, and its device id. Each step shows
// what it read in the page's controls.

// Command 108 item 1. Sets the legacy format on the link and the sheet; a failed query leaves the
// defaults (small packets, FF01.bin, no region query).
FirmwareOptions ReadFirmwareVersion(RunContext& ctx, UnitIdentity& unit);

// The firmware step, then the file table from index 1 until an entry is not answered. Returns the
// wait dialog's base caption ("請稍候"), empty when the dialog was not showing.
std::string ReadDeviceFiles(RunContext& ctx, UnitIdentity& unit, FirmwareOptions& options);

// Command 108 items 4 (and 7 when the firmware asks for the region). For an update run the text
// says whether a database is in the unit (checkFiles); a query run ends here (the run's ending is
// done). On failure the run has ended with its message and *failed names the step.
bool ReadDbVersion(RunContext& ctx, UnitIdentity& unit, const FirmwareOptions& options, bool checkFiles,
                   IdentifyStep* failed);

// Command 108 item 2. On failure the run has ended with its message.
bool ReadDeviceId(RunContext& ctx, UnitIdentity& unit);
