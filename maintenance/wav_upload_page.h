#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "maintenance/maintenance_page.h"
#include "maintenance/voice_upload_view.h"
#include "maintenance/wav_upload_presenter.h"

// The voice file page's behaviour without its window: the folder, the upload and the flash format,
// run on the window's one worker, which the page shares with the other pages that drive the link.
// The handlers are called on the window's thread and never wait for a run; while any run of the
// window is alive, a handler that would start one does nothing.
class WavUploadPage : public MaintenancePage<VoiceUploadView> {
public:
    WavUploadPage(VoiceUploadView& view, CSerialComm& link, SheetState& sheet, RunWorker& worker, PortFn port);
    ~WavUploadPage();

    // Page handlers.
    void OnShowWindow(bool show);
    void OnBnClickedBrowse();
    void OnBnClickedUpload();
    // Asks first: a format wipes the unit.
    void OnBnClickedFormat();
    // The sheet's control lock for this page: buttons 1036, 1060 and 1061.
    void EnableControls(bool enable);
    // The link's transfer progress, shown in the file bar unless the update page owns the transfer.
    void OnTransferProgress(std::int64_t done, std::int64_t total);

    std::filesystem::path VoiceFolder() const;

private:
    void ResetProgress();

    // The question before a format; the runs have presenters of their own.
    WavUploadPresenter m_presenter;
    mutable std::mutex m_mutex;  // guards the folder, which the run's thread reads
    std::filesystem::path m_voiceFolder;
};
