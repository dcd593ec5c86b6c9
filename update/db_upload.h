#pragma once
#include "update/firmware_options.h"
#include "update/online_update.h"
#include "update/run_context.h"
#include "update/run_outcome.h"

// Puts a database into the unit over the open link. Everything the unit is to be sent is made and
// checked first, in runFolder (the run's own folder, see update/run_folder.h): FF00.bin, FF01.bin
// and FF02.bin, and Index.bin in place of FF01.bin for firmware that wants it. A database that
// cannot be cut, or a work file that cannot be written, ends the run before anything in the unit is
// deleted. Then the database files the unit listed are deleted (FF02, FF01, FF00) and the pieces
// sent.
//
// Success ends the run (the link closed, the page reset) but does not show "更新成功，請拔除主機！":
// the caller shows it (ShowUpdateSucceeded) once the work files are gone, so that nothing is left
// behind by a program closed while the message shows. After a failed transfer the run is not
// ended: the link stays as it is for the replug step. The database itself is the caller's.
RunOutcome UploadDatabase(RunContext& ctx, const UnitIdentity& unit, const FirmwareOptions& options,
                          const std::filesystem::path& database, const std::filesystem::path& runFolder);

// The message of a successful update.
void ShowUpdateSucceeded(RunContext& ctx);

// A work file of the run that could not be made: "無法寫入本機工作檔 ..." naming the file and the
// reason, the page ready again, and the outcome WorkFileFailed. Nothing in the unit was touched.
RunOutcome EndWithWorkFileFailure(RunContext& ctx, const std::filesystem::path& file, const std::string& reason);
