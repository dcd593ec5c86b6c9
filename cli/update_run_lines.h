#pragma once
#include <cstdint>
#include <string>

#include "run/run_observer.h"
#include "update/update_runs.h"

// The update page's runs told on a terminal: what each step is doing as a line ("請稍候" while the
// unit links, then what is read, checked, prepared and sent), a failure's messages, the transfer's
// progress, the replug step's prompts and the one question. Where the lines go is the concrete
// printer's.
class UpdateRunLines : public RunObserver {
public:
    explicit UpdateRunLines(UpdateRunKind kind) : m_kind(kind) {}

    // "請稍候", unless the unit is being waited for already.
    void ShowWait();

    void StepStarted(RunStep step, std::uint32_t piece) override;
    void StepEnded(RunStep step, std::uint32_t piece) override;
    void StepFailed(const StepFailure& failure) override;
    void Learnt(UnitFact, const UnitIdentity&, bool) override {}
    void UnitCameBack(const UnitBack& back) override;
    void LocalFileUnreadable(const std::string& systemText) override { Message(systemText, true); }
    void TransferProgress(const TransferState& state) override;
    bool Ask(Question question) override;
    bool UserEndedWait() override { return true; }
    void RunEnded(const RunOutcome& outcome) override;

protected:
    // A step's line, printed once when it changes.
    virtual void Step(const std::string& text) = 0;
    // A message of the run's: an error, or the text of a run that did its job.
    virtual void Message(const std::string& text, bool error) = 0;
    // Bytes of the file being sent; 0 when the transfer's display is reset between steps.
    virtual void Progress(std::int64_t done, std::int64_t total) = 0;
    virtual void Prompt(const std::string&) {}
    // The question's text; true for yes.
    virtual bool Answer(const std::string&) { return false; }

private:
    void SetCaption(const std::string& caption);
    void SetStatus(const std::string& status);
    void Reset();

    const UpdateRunKind m_kind;
    bool m_waiting = false;
    std::string m_caption;  // the wait line last printed
    std::string m_baseCaption;  // the wait line when the listing began
    std::string m_status;  // the step line last printed
    std::int64_t m_total = 0;
};
