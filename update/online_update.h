#pragma once
#include <filesystem>
#include <string>

#include "update/online_download.h"
#include "update/run_context.h"
#include "update/settings.h"

// The database an update run installs: downloaded into the program folder, or given by the user.
struct DatabaseChoice {
    std::filesystem::path file;
    bool downloaded = false;  // the run made the file and removes it again
};

// The online step of an update run: the wait dialog gives way, and the current database is
// fetched from the update server into "ULDB.bin" in the program folder. Only a complete answer
// that is a speed-camera database replaces the ULDB.bin of an earlier download. On failure the
// run's messages are shown (the run's ending is the caller's) and *result says what failed.
bool CheckOnlineUpdate(RunContext& ctx, const std::string& baseCaption, const UpdateServerSettings& server,
                       DatabaseChoice& choice, DownloadResult* result);
