#pragma once
#include <atomic>
#include <filesystem>
#include <string>

#include "run/run_observer.h"
#include "update/online_download.h"
#include "platform/settings.h"

// The database an update run installs: downloaded into the run's own folder, or given by the user.
struct DatabaseChoice {
    std::filesystem::path file;
    bool downloaded = false;  // the run made the file and removes it again
};

// How the update server in `server` is asked: its CA file, and the run's cancel flag.
DownloadOptions UpdateServerOptions(const UpdateServerSettings& server, const std::atomic<bool>* cancel);

// The download step of an update run, which needs no link: the current database is fetched from
// the update server into "ULDB.bin" in `folder`, the run's own folder (so that two runs downloading
// at once never write the same file). Only a complete answer that is a speed-camera database
// becomes ULDB.bin. The step is reported to the observer, a failure with the download's result;
// *result says what happened.
bool DownloadDatabase(RunObserver& observer, const std::atomic<bool>* cancel, const UpdateServerSettings& server,
                      const std::filesystem::path& folder, DatabaseChoice& choice, DownloadResult* result);
