// The online step of an update run: fetch the current database into the program folder, then
// start the upload run on it.
#include <cstdio>

#include "update/online_download.h"
#include "update/program_folder.h"
#include "update/update_controller.h"
#include "update/update_texts.h"

namespace {
constexpr const char* kDownloadedDbName = "ULDB.bin";
}  // namespace

bool UpdateController::CheckOnlineUpdate(const std::string& baseCaption)
{
    m_view.SetWaitCaption(texts::kCheckingOnline + baseCaption);
    if (m_view.WaitShowing()) {
        m_view.CloseWait();
    }

    std::filesystem::path given;
    UpdateServerSettings server;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        given = m_givenDbFile;
        server = m_serverOverride ? *m_serverOverride : LoadUpdateServerSettings(GetModuleDir());
    }

    if (given.empty()) {
        const std::filesystem::path target = GetModuleDir() / kDownloadedDbName;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_strDbFile = target;
            m_bDbFileDownloaded = false;
        }
        DownloadOptions options;
        options.caFile = server.caFile;
        const DownloadResult result = DownloadFile(BuildUpdateUrl(server.host), target, options);
        // Only a complete 200 wrote the file; any other answer, 201 included, left none to upload.
        if (result.code != kDownloadOk) {
            if (!result.errorText.empty()) {
                m_view.Message(result.errorText, m_view.ApplicationTitle());
            }
            char text[128];
            std::snprintf(text, sizeof text, texts::kHttpError, result.code);
            m_view.Message(text, texts::kVekCaption);
            return false;
        }
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_bDbFileDownloaded = true;
    } else {
        // The user chose the database: it is uploaded as it is, nothing is downloaded over it.
        SetDbFile(given);
    }

    m_view.SetProgress(0);
    m_view.SetText(Ctl::ProgressText, "");
    OnBnClickedDbUpload();
    return true;
}
