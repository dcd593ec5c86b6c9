#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "maintenance/maintenance_context.h"
#include "maintenance/voice_upload_view.h"
#include "update/run_outcome.h"

// The voice file page's runs, each on the calling thread from opening the port to closing it, each
// holding the sheet's control lock while it works with the unit and ending with its outcome.

using VoiceRunContext = MaintenanceContext<VoiceUploadView>;

// Sends every voice file of the folder ("*.bin", by name), each under the file id its name gives,
// in 8192-byte frames and with up to 3 attempts per file while the unit is at fault. Every name is
// checked first (a file id from 1 to FFFF, no two alike, at most 49 characters, a size a transfer
// can carry): one refused, and nothing is sent. The first file the unit does not take, or this
// computer cannot read, ends the run; the files before it stay sent. Afterwards "DBInfo.txt" in
// the program folder lists the files the unit took. The page's status line and count follow the
// files, and the link's transfer progress is the front end's to show (the file bar).
RunOutcome RunVoiceUpload(VoiceRunContext& ctx, const std::string& port, const std::filesystem::path& folder);

// Formats the unit's flash with command 997 while the wait dialog shows; "格式化完成" only when the
// unit confirmed it. The question is the front end's, before the run (AskFlashFormat).
RunOutcome RunFlashFormat(VoiceRunContext& ctx, const std::string& port);

// The question before a format wipes the unit.
bool AskFlashFormat(VoiceUploadView& view);

// The file bar's position: the integer part of done / total × 100, 0 for an empty file.
int FileProgressPercent(std::int64_t done, std::int64_t total);
