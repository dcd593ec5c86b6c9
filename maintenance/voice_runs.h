#pragma once
#include <filesystem>
#include <string>

#include "maintenance/maintenance_context.h"
#include "run/run_outcome.h"

// The voice file page's runs, each on the calling thread from opening the port to closing it, each
// reporting what it does to its observer and ending with RunEnded and its outcome. They hold no
// control and no text: WavUploadPresenter shows them on the page, the command line prints them.

// Sends every voice file of the folder ("*.bin", by name), each under the file id its name gives,
// in 8192-byte frames and with up to 3 attempts per file while the unit is at fault. Every name is
// checked first (a file id from 1 to FFFF, no two alike, at most 49 characters, a size a transfer
// can carry): one refused, and nothing is sent. The first file the unit does not take, or this
// computer cannot read, ends the run; the files before it stay sent. Afterwards "DBInfo.txt" in
// the program folder lists the files the unit took. The link's transfer progress is the front
// end's to show (the file bar).
RunOutcome RunVoiceUpload(MaintenanceRunContext& ctx, const std::string& port, const std::filesystem::path& folder);

// Formats the unit's flash with command 997 (FormattingFlash). The question is the front end's,
// before the run (Question::FormatFlash).
RunOutcome RunFlashFormat(MaintenanceRunContext& ctx, const std::string& port);
