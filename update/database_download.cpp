/*
 * Fetches the update server's current database into a run's folder and reports the step to the
 * observer. A host that HostProblem objects to is refused without any request. Otherwise the file
 * is downloaded with the server's CA file, the cancel flag and a check that the body is a
 * database. Either way the result is stamped with the host and where that setting came from, then
 * StepEnded or StepFailed is sent.
 */
#include "update/database_download.h"

#include "protocol/db_pieces.h"

namespace {

constexpr const char* kDownloadedDbName = "ULDB.bin";

}  // namespace

DownloadOptions UpdateServerOptions(const UpdateServerSettings& server, const std::atomic<bool>* cancel)
{
    DownloadOptions options;
    options.caFile = server.caFile;
    options.cancel = cancel;
    return options;
}

bool DownloadDatabase(RunObserver& observer, const std::atomic<bool>* cancel, const UpdateServerSettings& server,
                      const std::filesystem::path& folder, DatabaseChoice& choice, DownloadResult* result)
{
    observer.StepStarted(RunStep::Downloading, 0);
    // choice.file names the target even when the download fails; downloaded turns true only after
    // an Ok result, so a failed run does not treat the file as one it made.
    choice = {folder / kDownloadedDbName, false};
    if (const std::string problem = HostProblem(server.host); !problem.empty()) {
        // Nothing is asked of a host that cannot be one; the user is told which setting to fix.
        *result = DownloadResult{kDownloadNotSent, DownloadFailure::BadHost, problem, {}, {}};
    } else {
        DownloadOptions options = UpdateServerOptions(server, cancel);
        // Only a database may replace the one downloaded before.
        options.accept = [](const std::filesystem::path& body, std::string* why) {
            return CheckDatabaseFile(body, why) == PrepareError::None;
        };
        *result = DownloadFile(BuildUpdateUrl(server.host), choice.file, options);
    }
    result->server = server.host;
    result->serverOrigin = server.hostOrigin;
    if (result->Ok()) {
        choice.downloaded = true;
        observer.StepEnded(RunStep::Downloading, 0);
        return true;
    }
    StepFailure failure;
    failure.step = RunStep::Downloading;
    failure.cancelled = result->failure == DownloadFailure::Cancelled;
    failure.download = *result;
    observer.StepFailed(failure);
    return false;
}
