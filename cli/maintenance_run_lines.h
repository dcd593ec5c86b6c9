#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "maintenance/maintenance_observer.h"

// The parameter and voice commands' runs told on a terminal: "請稍候" while the unit links, the
// runs' messages as lines (on stderr unless they report success), the one question asked on the
// terminal unless answered beforehand (--yes), and the query's readings. A voice upload shows two
// live lines, the file being sent with its percentage and the files done ("%d / %d") with theirs,
// redrawn in place on a terminal with messages printed above them; otherwise each new status and
// count is a line of its own, so logs stay short.
class MaintenanceRunLines : public MaintenanceObserver {
public:
    // assumeYes answers the format's question without asking; cancel is the command's cancel flag.
    MaintenanceRunLines(bool assumeYes, const std::atomic<bool>* cancel);

    void StepStarted(RunStep step, std::uint32_t piece) override;
    void StepEnded(RunStep step, std::uint32_t piece) override;
    void StepFailed(const StepFailure& failure) override;
    void Learnt(UnitFact, const UnitIdentity&, bool) override {}
    void UnitCameBack(const UnitBack&) override {}
    void LocalFileUnreadable(const std::string& systemText) override { Message(systemText, true); }
    void TransferProgress(const TransferState& state) override;
    bool Ask(Question question) override;
    bool UserEndedWait() override { return true; }
    void RunEnded(const RunOutcome& outcome) override;

    void Read(UnitFact fact, const DeviceReadings& readings, bool legacyFirmware) override;
    void VoiceFilesRefused(const std::vector<RefusedVoiceFile>& refused) override;
    void VoiceFileStarted(const VoiceFileStep& file) override;
    void VoiceFilesCounted(int sent, int total) override;
    void VoiceFileSent(const VoiceFileStep& file) override;
    void VoiceFileFailed(const VoiceFileStep& file, const TransferFault& fault) override;
    void ListingNotWritten(const std::filesystem::path& listing, const std::string& reason) override;

    // The fifteen fields of the parameter page as the query left them, "label: text", on stdout.
    void PrintFields();
    // Leaves the live lines as they are; later output starts below them.
    void Finish();

private:
    bool Cancelled() const { return m_cancel != nullptr && m_cancel->load(); }
    void ShowWait();
    void Message(const std::string& text, bool error);
    void SetStatus(std::string& line, const std::string& text);
    void SetPercent(int& percent, int value);
    std::string FileLine() const;
    std::string CountLine() const;
    void DrawLocked();
    void EraseLocked();

    const bool m_assumeYes;
    const std::atomic<bool>* m_cancel;
    const bool m_live;
    std::mutex m_mutex;  // guards what follows and the output
    bool m_waiting = false;
    bool m_uploading = false;  // between the upload's firmware read and its end
    bool m_formatting = false;
    DeviceReadings m_readings;
    bool m_legacyFirmware = false;
    std::string m_status, m_count;  // the file line and the count line
    int m_filePercent = 0, m_filesPercent = 0;
    bool m_drawn = false;
};
