#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "device/thread_owner.h"
#include "maintenance/maintenance_context.h"
#include "maintenance/maintenance_messages.h"
#include "maintenance/maintenance_observer.h"
#include "maintenance/voice_runs.h"
#include "maintenance/voice_upload_view.h"
#include "run/link_step.h"
#include "run/link_step_presenter.h"
#include "run/sheet_state.h"

enum class VoiceRunKind { Upload, Format };

// The voice file page's presenter: turns what the page's runs report into the page's status line,
// count, bars and buttons, by their dialog ids, its message boxes and wait dialog, and the sheet's
// flags. It alone knows the page's controls and caption rules.
class WavUploadPresenter : public LinkStepPresenter, public MaintenanceObserver {
public:
    WavUploadPresenter(VoiceUploadView& view, SheetState& sheet, const std::atomic<bool>* cancel);

    // A run of this kind is about to start.
    void Begin(VoiceRunKind kind);

    void StepStarted(RunStep step, std::uint32_t piece) override;
    void StepEnded(RunStep step, std::uint32_t piece) override;
    void StepFailed(const StepFailure& failure) override;
    void Learnt(UnitFact, const UnitIdentity&, bool legacyFirmware) override;
    void UnitCameBack(const UnitBack&) override {}
    void LocalFileUnreadable(const std::string& systemText) override
    {
        LinkStepPresenter::LocalFileUnreadable(systemText);
    }
    void TransferProgress(const TransferState& state) override;
    // The question before a format wipes the unit.
    bool Ask(Question question) override;
    bool UserEndedWait() override { return false; }
    void RunEnded(const RunOutcome& outcome) override;

    void Read(UnitFact, const DeviceReadings&, bool) override {}
    void VoiceFilesRefused(const std::vector<RefusedVoiceFile>& refused) override;
    void VoiceFileStarted(const VoiceFileStep& file) override;
    void VoiceFilesCounted(int sent, int total) override;
    void VoiceFileSent(const VoiceFileStep& file) override;
    void VoiceFileFailed(const VoiceFileStep& file, const TransferFault& fault) override;
    void ListingNotWritten(const std::filesystem::path& listing, const std::string& reason) override;

    using LinkStepPresenter::LastMessage;

private:
    void EnableControls(bool enable);
    void ShowRunMessage(const std::string& text) { ShowMessage(text, m_page.ApplicationTitle()); }
    bool Cancelled() const { return m_cancel != nullptr && m_cancel->load(); }

    VoiceUploadView& m_page;
    const std::atomic<bool>* m_cancel;
    ThreadOwner m_window;  // the thread the page's handlers run on
    VoiceRunKind m_kind = VoiceRunKind::Upload;
    bool m_locked = false;
};

// The question before a format wipes the unit, asked in the page's view.
bool AskFlashFormat(VoiceUploadView& view);

// The voice page's runs shown in its view: each makes the page's presenter, runs on the calling
// thread, and returns the outcome with the last message it showed.
using VoiceRunContext = MaintenanceContext<VoiceUploadView>;
RunOutcome RunVoiceUpload(VoiceRunContext& ctx, const std::string& port, const std::filesystem::path& folder);
RunOutcome RunFlashFormat(VoiceRunContext& ctx, const std::string& port);
