#pragma once
#include "update/firmware_options.h"
#include "update/online_update.h"
#include "update/run_context.h"
#include "update/run_outcome.h"

// Puts a database into the unit over the open link: cuts it into FF00.bin, FF01.bin and FF02.bin
// in workFolder (the program folder, or a folder of the run's own), deletes the database files
// the unit listed (FF02, FF01, FF00), makes Index.bin there for firmware that wants it, and sends
// the pieces. Every ending removes the pieces; success also ends the run. After a failed transfer
// the run is not ended: the link stays as it is for the replug step. The database itself is the
// caller's.
RunOutcome UploadDatabase(RunContext& ctx, const UnitIdentity& unit, const FirmwareOptions& options,
                          const std::filesystem::path& database, const std::filesystem::path& workFolder);
