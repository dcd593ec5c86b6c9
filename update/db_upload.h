#pragma once
#include <filesystem>

#include "run/firmware_options.h"
#include "run/link_step.h"
#include "run/run_outcome.h"

// Puts a database into the unit over the open link. Everything the unit is to be sent is made and
// checked first, in runFolder (the run's own folder, see run/run_folder.h): FF00.bin, FF01.bin
// and FF02.bin, and Index.bin in place of FF01.bin for firmware that wants it. A database that
// cannot be cut, or a work file that cannot be written, ends the run before anything in the unit is
// deleted. Then the database files the unit listed are deleted (FF02, FF01, FF00) and the pieces
// sent.
//
// Each step is reported to the observer: cutting, each delete, each send. The link is the caller's,
// opened and closed by it; after a failed transfer it is as the transfer left it, for the replug
// step. The database itself is the caller's too.
RunOutcome UploadDatabase(RunContext& ctx, const UnitIdentity& unit, const FirmwareOptions& options,
                          const std::filesystem::path& database, const std::filesystem::path& runFolder);
