#include "update/online_update.h"

#include <cstdio>

#include "protocol/db_pieces.h"
#include "update/update_texts.h"

namespace {
constexpr const char* kDownloadedDbName = "ULDB.bin";
}  // namespace

bool CheckOnlineUpdate(RunContext& ctx, const std::string& baseCaption, const UpdateServerSettings& server,
                       const std::filesystem::path& folder, DatabaseChoice& choice, DownloadResult* result)
{
    ctx.view.SetWaitCaption(texts::kCheckingOnline + baseCaption);
    if (ctx.view.WaitShowing()) {
        ctx.view.CloseWait();
    }
    choice = {folder / kDownloadedDbName, false};
    DownloadOptions options;
    options.caFile = server.caFile;
    options.cancel = ctx.cancel;
    // Only a database may replace the one downloaded before.
    options.accept = [](const std::filesystem::path& body) { return CheckDatabaseFile(body) == PrepareError::None; };
    *result = DownloadFile(BuildUpdateUrl(server.host), choice.file, options);
    if (result->Ok()) {
        choice.downloaded = true;
        return true;
    }
    switch (result->failure) {
    case DownloadFailure::Cancelled:
        break;
    case DownloadFailure::Rejected:
        ShowApplicationMessage(ctx, texts::kBadDatabase);
        break;
    default:
        if (!result->errorText.empty()) {
            ShowApplicationMessage(ctx, result->errorText);
        }
        char text[128];
        std::snprintf(text, sizeof text, texts::kHttpError, result->code);
        ShowMessage(ctx, text, texts::kVekCaption);
        break;
    }
    return false;
}
