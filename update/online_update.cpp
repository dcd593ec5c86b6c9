/*
 * Runs the online step of an update: the wait dialog gets its caption and is closed, the target is
 * fixed as ULDB.bin in the run's folder, and the host is checked before anything is sent.
 * DownloadFile then fetches the database with an accept check, so only a file that passes
 * CheckDatabaseFile takes the target's place. On success the choice is marked downloaded and true
 * is returned. On failure the messages for that kind of failure are shown through the run's
 * message functions and false is returned.
 */
#include "update/online_update.h"

#include <cstdio>

#include "protocol/db_pieces.h"
#include "text/catalogue.h"

namespace {

constexpr const char* kDownloadedDbName = "ULDB.bin";

// Fills the catalogue's HTTP error format with the code, cut at 127 bytes, and shows it under the
// VekCaption text.
void ShowHttpError(RunContext& ctx, int code)
{
    char text[128];
    std::snprintf(text, sizeof text, Text(TextId::HttpError), code);
    ShowMessage(ctx, text, Text(TextId::VekCaption));
}

}  // namespace

bool CheckOnlineUpdate(RunContext& ctx, const std::string& baseCaption, const UpdateServerSettings& server,
                       const std::filesystem::path& folder, DatabaseChoice& choice, DownloadResult* result)
{
    ctx.view.SetWaitCaption(Text(TextId::CheckingOnline) + baseCaption);
    if (ctx.view.WaitShowing()) {
        ctx.view.CloseWait();
    }
    // The target and a cleared downloaded flag are set before any outcome, so a failed run hands
    // back a choice this run did not make.
    choice = {folder / kDownloadedDbName, false};
    if (const std::string problem = HostProblem(server.host); !problem.empty()) {
        // Nothing is asked of a host that cannot be one; the user is told which setting to fix.
        *result = DownloadResult{kDownloadNotSent, DownloadFailure::BadHost, problem, {}, {}};
    } else {
        DownloadOptions options;
        options.caFile = server.caFile;
        options.cancel = ctx.cancel;
        // Only a database may replace the one downloaded before.
        options.accept = [](const std::filesystem::path& body, std::string* why) {
            return CheckDatabaseFile(body, why) == PrepareError::None;
        };
        *result = DownloadFile(BuildUpdateUrl(server.host), choice.file, options);
    }
    // Set after both branches, so a bad-host result also names the host and where its setting came
    // from.
    result->server = server.host;
    result->serverOrigin = server.hostOrigin;
    if (result->Ok()) {
        choice.downloaded = true;
        return true;
    }
    // Cancelled shows nothing. A bad host shows the described failure and then the HTTP line with
    // the code set in the bad-host branch. Other failures show their error text when there is one,
    // then the HTTP line.
    switch (result->failure) {
    case DownloadFailure::Cancelled:
        break;
    case DownloadFailure::Rejected:
        ShowApplicationMessage(ctx, Text(TextId::BadDatabase));
        break;
    case DownloadFailure::BadHost:
        ShowApplicationMessage(ctx, DescribeDownloadFailure(*result));
        ShowHttpError(ctx, result->code);
        break;
    default:
        if (!result->errorText.empty()) {
            ShowApplicationMessage(ctx, result->errorText);
        }
        ShowHttpError(ctx, result->code);
        break;
    }
    return false;
}
