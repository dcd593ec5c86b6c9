#pragma once
#include <optional>
#include <string>

#include "run/firmware_options.h"
#include "run/link_step.h"
#include "run/run_outcome.h"

class CSerialComm;

// The unit's identification over an open link: its main firmware and the options it implies, the
// database files it lists, its database version and region, and its device id. Each step is
// reported to the run's observer with what it learnt.

// Command 108 item 1. Sets the legacy format on the link; a failed query leaves the defaults (small
// packets, FF01.bin, no region query).
FirmwareOptions ReadFirmwareVersion(RunContext& ctx, UnitIdentity& unit);

// The firmware step, then the file table from index 1 until an entry is not answered.
FirmwareOptions ReadDeviceFiles(RunContext& ctx, UnitIdentity& unit);

// Command 108 item 4, and item 7 (the region) when the firmware asks for it, asked once. The text says,
// for an update run, whether a database is in the unit (all three files listed); for a query it is
// the version alone. On failure the failed step is reported and the result names it.
IdentifyStep ReadDbVersion(RunContext& ctx, UnitIdentity& unit, const FirmwareOptions& options, bool forUpdate);

// Command 108 item 2. False when the unit did not answer; the failure has been reported.
bool ReadDeviceId(RunContext& ctx, UnitIdentity& unit);
