/*
 * Turns the run observer's callbacks into text lines handed to the concrete Step, Message,
 * Progress, Prompt and Answer. These callbacks cover steps started, ended or failed, transfer
 * progress, questions and the run's end. A caption follows the waiting phase, built as a prefix on
 * the base caption saved when the file listing began, while a status follows preparing and
 * sending. Each is passed on only when it changes. Reset clears the waiting flag, the progress and
 * the status between transfers.
 */
#include "cli/update_run_lines.h"

#include <algorithm>

#include "device/device_file_entry.h"
#include "device/serial_comm.h"
#include "update/db_version_text.h"
#include "update/formatted_text.h"
#include "update/run_messages.h"
#include "text/catalogue.h"

void UpdateRunLines::ShowWait()
{
    // Once the wait line has been shown, a further Linking step does not print it again.
    if (m_waiting) {
        return;
    }
    m_waiting = true;
    m_caption = Text(TextId::WaitCaption);
    Step(m_caption);
}

void UpdateRunLines::SetCaption(const std::string& caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        Step(caption);
    }
}

void UpdateRunLines::SetStatus(const std::string& status)
{
    if (status != m_status) {
        m_status = status;
        // An empty status is still recorded, so the next real status differs and prints, but
        // nothing is printed for the empty one.
        if (!status.empty()) {
            Step(status);
        }
    }
}

void UpdateRunLines::Reset()
{
    m_waiting = false;
    Progress(0, m_total);
    m_status.clear();
}

void UpdateRunLines::StepStarted(RunStep step, std::uint32_t piece)
{
    // Identify runs report reading the database info as update runs do; other kinds skip that
    // line.
    const bool updateRun = m_kind == UpdateRunKind::Update || m_kind == UpdateRunKind::Identify;
    switch (step) {
    case RunStep::Linking:
        ShowWait();
        break;
    case RunStep::ListingFiles:
        if (m_waiting) {
            // The caption at listing time becomes the base that later captions are prefixed onto.
            m_baseCaption = m_caption;
            SetCaption(Text(TextId::ReadingFiles) + m_baseCaption);
        }
        break;
    case RunStep::ReadingDbVersion:
        if (updateRun && m_waiting) {
            SetCaption(Text(TextId::ReadingDbInfo) + m_baseCaption);
        }
        break;
    case RunStep::Downloading:
    case RunStep::UsingGivenDatabase:
        SetCaption(Text(TextId::CheckingOnline) + m_baseCaption);
        // Fetching or taking a given database ends the waiting phase, so later listing or version
        // steps change no caption.
        m_waiting = false;
        break;
    case RunStep::CuttingDatabase:
        SetStatus(Text(TextId::Preparing));
        break;
    case RunStep::SendingFile:
        // Any piece other than the header and the index is shown with the third sending text.
        SetStatus(piece == kHeaderFileId      ? Text(TextId::SendingFF00)
                      : piece == kIndexFileId ? Text(TextId::SendingFF01)
                                              : Text(TextId::SendingFF02));
        break;
    case RunStep::WaitingForUnplug:
        Prompt(Text(TextId::ReplugUnplug));
        break;
    case RunStep::WaitingForPlugIn:
        Prompt(Text(TextId::ReplugPlugIn));
        break;
    default:
        break;
    }
}

void UpdateRunLines::StepEnded(RunStep step, std::uint32_t piece)
{
    switch (step) {
    case RunStep::Downloading:
    case RunStep::UsingGivenDatabase:
        Progress(0, m_total);
        SetStatus("");
        break;
    case RunStep::SendingFile:
        // Only the end of the record piece ends the upload; the ends of the header and index keep
        // the status as it is.
        if (piece == kRecordFileId) {
            SetStatus(Text(TextId::UploadDone));
            Reset();
        }
        break;
    case RunStep::ClearingPoi:
        m_waiting = false;
        Message(Text(TextId::PoiCleared), false);
        Reset();
        break;
    default:
        break;
    }
}

void UpdateRunLines::StepFailed(const StepFailure& failure)
{
    for (const RunMessage& message : FailureMessages(failure)) {
        Message(message.text, true);
    }
    // The replug step and a transfer that may be retried leave the run as it is.
    if (failure.step != RunStep::WaitingForUnplug && failure.step != RunStep::WaitingForPlugIn &&
        !(failure.step == RunStep::SendingFile && !failure.cancelled)) {
        Reset();
    }
}

void UpdateRunLines::UnitCameBack(const UnitBack&)
{
    Progress(0, m_total);
    m_status.clear();
    m_baseCaption.clear();
}

void UpdateRunLines::TransferProgress(const TransferState& state)
{
    // The display counts in int as the page's bar does.
    const auto clamp = [](std::int64_t value) { return std::clamp<std::int64_t>(value, 0, CSerialComm::kMaxFileSize); };
    m_total = clamp(state.total);
    Progress(clamp(state.done), m_total);
}

bool UpdateRunLines::Ask(Question question)
{
    switch (question) {
    case Question::ClearPoi:
        return Answer(Text(TextId::AskClearPoi));
    case Question::FormatFlash:
        break;  // the voice commands'
    }
    // Every question other than clearing POI is answered no.
    return false;
}

void UpdateRunLines::RunEnded(const RunOutcome& outcome)
{
    // Only update runs speak at the end. A unit left on its current database gets a line with both
    // versions, and any other successful run gets the success text.
    if (m_kind == UpdateRunKind::Update && outcome.leftCurrent) {
        const UnitIdentity& unit = outcome.unit;
        Message(FormattedText(Text(TextId::LeftCurrentLine), FormatDbVersion(unit.dbVersion),
                              FormatDbVersion(unit.offeredDbVersion)),
                false);
    } else if (m_kind == UpdateRunKind::Update && outcome.Succeeded()) {
        Message(Text(TextId::UpdateSucceeded), false);
    }
    m_waiting = false;
}
