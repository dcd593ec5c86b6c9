#include "maintenance/wav_upload_page.h"

#include <utility>

#include "text/catalogue.h"
#include "maintenance/wav_upload_presenter.h"

WavUploadPage::WavUploadPage(VoiceUploadView& view, CSerialComm& link, SheetState& sheet, RunWorker& worker,
                             PortFn port)
    : MaintenancePage(view, link, sheet, worker, std::move(port), SheetPage::Voice),
      m_presenter(view, sheet, &worker.CancelFlag())
{}

WavUploadPage::~WavUploadPage()
{
    // The worker outlives the page; a run of this page uses it until the run is gone.
    WaitUntilIdle();
}

std::filesystem::path WavUploadPage::VoiceFolder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_voiceFolder;
}

void WavUploadPage::EnableControls(bool enable)
{
    EnablePageButtons(m_view, enable);
}

void WavUploadPage::ResetProgress()
{
    m_view.SetProgress(VoiceCtl::FileProgress, 0);
    m_view.SetProgress(VoiceCtl::FilesProgress, 0);
    m_view.SetText(VoiceCtl::Count, "");
}

void WavUploadPage::OnShowWindow(bool)
{
    const bool idle = !RunActive() && !m_sheet.busy;
    EnablePageButtons(m_view, idle);
    if (!idle) {
        ResetProgress();
    }
}

void WavUploadPage::OnBnClickedBrowse()
{
    const std::filesystem::path folder = m_view.ChooseFolder(Text(TextId::ChooseVoiceFolder));
    if (folder.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_voiceFolder = folder;
    }
    m_view.Enable(VoiceCtl::Upload, true);
}

void WavUploadPage::OnBnClickedUpload()
{
    if (RunActive()) {
        return;
    }
    ResetProgress();
    const std::string port = Port();
    StartRun([port, folder = VoiceFolder()](VoiceRunContext& ctx) { return RunVoiceUpload(ctx, port, folder); });
}

void WavUploadPage::OnBnClickedFormat()
{
    if (RunActive() || !m_presenter.Ask(Question::FormatFlash)) {
        return;
    }
    ResetProgress();
    const std::string port = Port();
    StartRun([port](VoiceRunContext& ctx) { return RunFlashFormat(ctx, port); });
}

void WavUploadPage::OnTransferProgress(std::int64_t done, std::int64_t total)
{
    m_view.SetProgress(VoiceCtl::FileProgress, FileProgressPercent(done, total));
}
