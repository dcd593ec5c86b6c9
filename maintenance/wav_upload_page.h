#pragma once
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "maintenance/voice_upload_view.h"
#include "update/run_outcome.h"
#include "update/run_worker.h"
#include "update/sheet_state.h"

class CSerialComm;

// The voice file page's behaviour without its window: the folder, the upload and the flash format,
// run on the window's one worker, which the page shares with the other pages that drive the link.
// The handlers are called on the window's thread and never wait for a run; while any run of the
// window is alive, a handler that would start one does nothing.
class WavUploadPage {
public:
    // The port the window's runs use: the one selected on the update page.
    using PortFn = std::function<std::string()>;

    WavUploadPage(VoiceUploadView& view, CSerialComm& link, SheetState& sheet, RunWorker& worker, PortFn port);
    ~WavUploadPage();
    WavUploadPage(const WavUploadPage&) = delete;
    WavUploadPage& operator=(const WavUploadPage&) = delete;

    // Page handlers.
    void OnShowWindow(bool show);
    void OnBnClickedBrowse();
    void OnBnClickedUpload();
    // Asks first: a format wipes the unit.
    void OnBnClickedFormat();
    // The sheet's control lock for this page: buttons 1036, 1060 and 1061.
    void EnableControls(bool enable);
    // The link's transfer progress, shown in the file bar unless the update page owns the transfer.
    void OnTransferProgress(int done, int total);

    std::filesystem::path VoiceFolder() const;
    bool RunActive() const { return m_worker.Active(); }
    RunOutcome LastOutcome() const;
    // Blocks until no run is alive (tests, shutdown).
    void WaitUntilIdle() { m_worker.WaitUntilIdle(); }

private:
    template <typename Run>
    bool StartRun(Run run);
    void ResetProgress();

    VoiceUploadView& m_view;
    CSerialComm& m_link;
    SheetState& m_sheet;
    RunWorker& m_worker;
    PortFn m_port;

    mutable std::mutex m_mutex;  // guards what follows, shared with the run's thread
    std::filesystem::path m_voiceFolder;
    RunOutcome m_lastOutcome;
};
