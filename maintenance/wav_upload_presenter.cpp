#include "maintenance/wav_upload_presenter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "device/serial_comm.h"
#include "maintenance/maintenance_messages.h"
#include "maintenance/voice_listing.h"
#include "text/catalogue.h"

namespace fs = std::filesystem;

bool AskFlashFormat(VoiceUploadView& view)
{
    return view.AskYesNo(Text(TextId::AskFormat), Text(TextId::VekCaption));
}

WavUploadPresenter::WavUploadPresenter(VoiceUploadView& view, SheetState& sheet, const std::atomic<bool>* cancel)
    : LinkStepPresenter(view, sheet), m_page(view), m_cancel(cancel)
{}

void WavUploadPresenter::Begin(VoiceRunKind kind)
{
    m_window.Check("the voice file page");
    m_kind = kind;
    m_locked = false;
}

// The sheet's control lock as the page takes part in it: the other pages and the close box, the
// page's own buttons, and the busy flag.
void WavUploadPresenter::EnableControls(bool enable)
{
    m_page.EnableSheet(enable);
    EnablePageButtons(m_page, enable);
    m_sheet.busy = !enable;
    m_locked = !enable;
}

bool WavUploadPresenter::Ask(Question question)
{
    if (question == Question::FormatFlash) {
        m_window.Check("the voice file page");
        return AskFlashFormat(m_page);
    }
    return false;
}

void WavUploadPresenter::StepStarted(RunStep step, std::uint32_t piece)
{
    if (step == RunStep::OpeningPort) {
        EnableControls(false);
    } else if (step == RunStep::ReadingFirmware) {
        m_sheet.legacyFirmware = false;
    } else if (step == RunStep::FormattingFlash) {
        m_page.ShowWait();
    }
    LinkStepPresenter::StepStarted(step, piece);
}

void WavUploadPresenter::StepEnded(RunStep step, std::uint32_t piece)
{
    if (step == RunStep::ReadingFirmware && m_kind == VoiceRunKind::Upload) {
        // The page's bars show the upload from here on.
        m_page.CloseWait();
    } else if (step == RunStep::FormattingFlash) {
        EnableControls(true);
        m_page.CloseWait();
        ShowRunMessage(FormatDoneText());
    }
    LinkStepPresenter::StepEnded(step, piece);
}

void WavUploadPresenter::StepFailed(const StepFailure& failure)
{
    if (failure.step != RunStep::FormattingFlash) {
        LinkStepPresenter::StepFailed(failure);
        return;
    }
    EnableControls(true);
    m_page.CloseWait();
    if (!failure.cancelled) {
        // A format that reached the unit unanswered may have erased it all the same.
        ShowRunMessage(FormatFailedText(failure.unconfirmed));
    }
}

void WavUploadPresenter::Learnt(UnitFact fact, const UnitIdentity&, bool legacyFirmware)
{
    if (fact == UnitFact::Firmware) {
        m_sheet.legacyFirmware = legacyFirmware;
    }
}

void WavUploadPresenter::TransferProgress(const TransferState& state)
{
    m_page.SetProgress(VoiceCtl::FileProgress, FileProgressPercent(state.done, state.total));
}

void WavUploadPresenter::VoiceFilesRefused(const std::vector<RefusedVoiceFile>& refused)
{
    ShowRunMessage(RefusedVoiceFilesText(refused));
}

void WavUploadPresenter::VoiceFileStarted(const VoiceFileStep& file)
{
    m_page.SetText(VoiceCtl::Status, VoiceSendingText(file));
    m_page.SetProgress(VoiceCtl::FileProgress, 0);
    VoiceFilesCounted(file.index, file.total);
}

// "%d / %d" in 1062 and the files bar 1046.
void WavUploadPresenter::VoiceFilesCounted(int sent, int total)
{
    m_page.SetText(VoiceCtl::Count, VoiceCountText(sent, total));
    m_page.SetProgress(VoiceCtl::FilesProgress, VoiceFilesPercent(sent, total));
}

void WavUploadPresenter::VoiceFileSent(const VoiceFileStep& file)
{
    m_page.SetText(VoiceCtl::Status, VoiceSentText(file));
}

void WavUploadPresenter::VoiceFileFailed(const VoiceFileStep& file, const TransferFault& fault)
{
    if (Cancelled()) {
        return;
    }
    // The sheet stays locked until the message has been read.
    ShowRunMessage(VoiceFileFailedText(file, fault));
}

void WavUploadPresenter::ListingNotWritten(const fs::path& listing, const std::string& reason)
{
    ShowMessage(ListingNotWrittenText(listing, reason), Text(TextId::SystemErrorCaption));
}

void WavUploadPresenter::RunEnded(const RunOutcome& outcome)
{
    if (m_kind == VoiceRunKind::Format) {
        if (m_locked) {
            EnableControls(true);
        }
        return;
    }
    switch (outcome.result) {
    case RunResult::NoVoiceFolder:
        ShowRunMessage(Text(TextId::NoVoiceFolder));
        EnableControls(true);
        break;
    case RunResult::NoVoiceFiles:
        EnableControls(true);
        ShowRunMessage(Text(TextId::NoVoiceFiles));
        break;
    case RunResult::Done:
        if (!Cancelled()) {
            ShowRunMessage(Text(TextId::VoiceDone));
        }
        EnableControls(true);
        break;
    default:
        EnableControls(true);
        break;
    }
}

namespace {

template <typename Run>
RunOutcome Presented(VoiceRunContext& ctx, VoiceRunKind kind, Run run)
{
    WavUploadPresenter presenter(ctx.view, ctx.sheet, ctx.cancel);
    presenter.Begin(kind);
    MaintenanceRunContext runContext{ctx.link, presenter, ctx.cancel};
    return EndPresentedRun(ctx, presenter, run(runContext));
}

}  // namespace

RunOutcome RunVoiceUpload(VoiceRunContext& ctx, const std::string& port, const fs::path& folder)
{
    return Presented(ctx, VoiceRunKind::Upload,
                     [&](MaintenanceRunContext& run) { return RunVoiceUpload(run, port, folder); });
}

RunOutcome RunFlashFormat(VoiceRunContext& ctx, const std::string& port)
{
    return Presented(ctx, VoiceRunKind::Format, [&](MaintenanceRunContext& run) { return RunFlashFormat(run, port); });
}
