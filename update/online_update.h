#pragma once
#include <filesystem>
#include <string>

#include "update/online_download.h"
#include "update/run_context.h"
#include "update/settings.h"

// The database an update run installs: downloaded into the run's own folder, or given by the user.
struct DatabaseChoice {
    std::filesystem::path file;
    bool downloaded = false;  // the run made the file and removes it again
};

// The online step of an update run: the wait dialog gives way, and the current database is
// fetched from the update server into "ULDB.bin" in `folder`, the run's own folder (so that two
// runs downloading at once never write the same file). Only a complete answer that is a
// speed-camera database becomes ULDB.bin. On failure the run's messages are shown (the run's
// ending is the caller's) and *result says what failed.
bool CheckOnlineUpdate(RunContext& ctx, const std::string& baseCaption, const UpdateServerSettings& server,
                       const std::filesystem::path& folder, DatabaseChoice& choice, DownloadResult* result);
