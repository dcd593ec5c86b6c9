/*
 * Prints the parameter, format and voice runs as observer callbacks arrive. Messages, the wait
 * caption and the format question all go through Message: it erases the two live lines, prints
 * above where they were, and redraws them if they had been showing. The voice callbacks update the
 * status and count texts and their percentages under m_mutex. On a terminal each change redraws
 * both lines in place with ANSI cursor moves; otherwise only a changed, non-empty status or count
 * prints a line. Read stores the readings that PrintFields prints later.
 */
#include "cli/maintenance_run_lines.h"

#include <cstdio>

#include "cli/console.h"
#include "maintenance/maintenance_messages.h"
#include "maintenance/voice_listing.h"
#include "protocol/escaped_text.h"
#include "text/catalogue.h"

namespace {

// The number of lines DrawLocked prints, and so how far the cursor must move up to reach the first
// of them again.
constexpr int kLiveLines = 2;
constexpr const char* kCursorUp = "\x1b[%dA";
constexpr const char* kClearLine = "\x1b[2K";
constexpr const char* kClearBelow = "\x1b[J";

// An empty text stays empty, so a line not yet set shows no percentage; "a.wav" with 40 gives
// "a.wav  40%".
std::string WithPercent(const std::string& text, int percent)
{
    return text.empty() ? text : EscapeControlCharacters(text) + "  " + std::to_string(percent) + "%";
}

}  // namespace

// Whether stdout is a terminal is fixed here and decides, for the whole run, between redrawing in
// place and plain lines.
MaintenanceRunLines::MaintenanceRunLines(bool assumeYes, const std::atomic<bool>* cancel)
    : m_assumeYes(assumeYes), m_cancel(cancel), m_live(StdoutIsTerminal())
{}

void MaintenanceRunLines::ShowWait()
{
    // Keeps the caption to one line per wait; step ends, failures and the run's end clear
    // m_waiting so the next wait prints it again.
    if (!m_waiting) {
        m_waiting = true;
        Message(Text(TextId::WaitCaption), false);
    }
}

void MaintenanceRunLines::Message(const std::string& text, bool error)
{
    // Message takes the mutex itself, so no caller may already hold it; std::mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The state before erasing decides whether the lines come back below the message; lines that
    // were not showing stay hidden.
    const bool redraw = m_drawn;
    EraseLocked();
    std::FILE* out = error ? stderr : stdout;
    std::fprintf(out, "%s\n", EscapeControlCharactersByLine(text).c_str());
    std::fflush(out);
    if (redraw) {
        DrawLocked();
    }
}

void MaintenanceRunLines::StepStarted(RunStep step, std::uint32_t)
{
    // Only linking and flash formatting show the wait caption; other steps print nothing when they
    // start.
    if (step == RunStep::Linking || step == RunStep::FormattingFlash) {
        ShowWait();
    }
}

void MaintenanceRunLines::StepEnded(RunStep step, std::uint32_t)
{
    // Only a parameter write and a format have an end line. Clearing m_waiting lets a later wait
    // print its caption again.
    switch (step) {
    case RunStep::WritingParams:
        m_waiting = false;
        Message(ParamsWrittenText(), false);
        break;
    case RunStep::FormattingFlash:
        m_waiting = false;
        Message(FormatDoneText(), false);
        break;
    default:
        break;
    }
}

void MaintenanceRunLines::StepFailed(const StepFailure& failure)
{
    m_waiting = false;
    // A cancelled step prints nothing, since the user asked for the end.
    if (failure.cancelled) {
        return;
    }
    switch (failure.step) {
    case RunStep::OpeningPort:
        Message(Text(TextId::CannotOpenPort), true);
        break;
    case RunStep::Linking:
        Message(Text(TextId::CannotLink), true);
        break;
    case RunStep::WritingParams:
        Message(ParamsWriteFailedText(failure.unconfirmed), true);
        break;
    case RunStep::FormattingFlash:
        Message(FormatFailedText(failure.unconfirmed), true);
        break;
    default:
        break;
    }
}

bool MaintenanceRunLines::Ask(Question question)
{
    // Only the format question is asked; any other is answered no without printing anything.
    if (question != Question::FormatFlash) {
        return false;
    }
    Message(
        std::string(Text(TextId::AskFormat)) + Text(m_assumeYes ? TextId::CliAnswerAssumed : TextId::CliAnswerPrompt),
        false);
    if (m_assumeYes) {
        return true;
    }
    // fgets reads at most 15 characters. End of input answers no, and so does any first character
    // but y or Y: "yes" gives true, an empty line false.
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

void MaintenanceRunLines::RunEnded(const RunOutcome& outcome)
{
    m_waiting = false;
    switch (outcome.result) {
    case RunResult::NoVoiceFolder:
        Message(Text(TextId::NoVoiceFolder), true);
        break;
    case RunResult::NoVoiceFiles:
        Message(Text(TextId::NoVoiceFiles), true);
        break;
    case RunResult::Done:
        // The done line follows only an upload that started and was not cancelled; a parameter or
        // format run ending Done prints nothing here.
        if (m_uploading && !Cancelled()) {
            Message(Text(TextId::VoiceDone), false);
        }
        break;
    default:
        break;
    }
    // Reset so a later run's Done does not report an upload from this one.
    m_uploading = false;
}

void MaintenanceRunLines::Read(UnitFact, const DeviceReadings& readings, bool legacyFirmware)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only stored here; nothing is printed until PrintFields.
    m_readings = readings;
    m_legacyFirmware = legacyFirmware;
}

void MaintenanceRunLines::PrintFields()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [label, text] : ParamsFieldLines(m_readings, m_legacyFirmware)) {
        // The unit's texts (firmware, device id) with their control characters shown, not obeyed.
        std::printf("%s: %s\n", label.c_str(), EscapeControlCharacters(text).c_str());
    }
    std::fflush(stdout);
}

void MaintenanceRunLines::VoiceFilesRefused(const std::vector<RefusedVoiceFile>& refused)
{
    Message(RefusedVoiceFilesText(refused), true);
}

void MaintenanceRunLines::VoiceFileStarted(const VoiceFileStep& file)
{
    m_uploading = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new file resets its percentage to 0 and moves the count to file.index of file.total. Each
    // Set call that changes a value may redraw.
    SetStatus(m_status, VoiceSendingText(file));
    SetPercent(m_filePercent, 0);
    SetStatus(m_count, VoiceCountText(file.index, file.total));
    SetPercent(m_filesPercent, VoiceFilesPercent(file.index, file.total));
}

void MaintenanceRunLines::VoiceFilesCounted(int sent, int total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SetStatus(m_count, VoiceCountText(sent, total));
    SetPercent(m_filesPercent, VoiceFilesPercent(sent, total));
}

void MaintenanceRunLines::VoiceFileSent(const VoiceFileStep& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SetStatus(m_status, VoiceSentText(file));
}

void MaintenanceRunLines::VoiceFileFailed(const VoiceFileStep& file, const TransferFault& fault)
{
    if (!Cancelled()) {
        Message(VoiceFileFailedText(file, fault), true);
    }
}

void MaintenanceRunLines::ListingNotWritten(const std::filesystem::path& listing, const std::string& reason)
{
    Message(ListingNotWrittenText(listing, reason), true);
}

void MaintenanceRunLines::TransferProgress(const TransferState& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Redraws only when the whole percentage changes, so many callbacks at the same percent cost
    // no output.
    SetPercent(m_filePercent, FileProgressPercent(state.done, state.total));
}

void MaintenanceRunLines::SetStatus(std::string& line, const std::string& text)
{
    // Called with m_mutex held. Unchanged or empty text prints nothing; off a terminal the new
    // text is printed alone, without its percentage.
    const bool changed = line != text;
    line = text;
    if (!changed || text.empty()) {
        return;
    }
    if (m_live) {
        DrawLocked();
    } else {
        std::printf("%s\n", EscapeControlCharacters(text).c_str());
        std::fflush(stdout);
    }
}

void MaintenanceRunLines::SetPercent(int& percent, int value)
{
    const bool changed = percent != value;
    percent = value;
    // Only a terminal shows percentages: a log gets the statuses and counts alone.
    if (changed && m_live && !m_status.empty()) {
        DrawLocked();
    }
}

std::string MaintenanceRunLines::FileLine() const
{
    return WithPercent(m_status, m_filePercent);
}

std::string MaintenanceRunLines::CountLine() const
{
    return WithPercent(m_count, m_filesPercent);
}

void MaintenanceRunLines::DrawLocked()
{
    // The first draw prints both lines at the cursor; later draws move up two lines and overwrite
    // them. The carriage return and clear-line leave no trace of a longer earlier text.
    if (m_drawn) {
        std::printf(kCursorUp, kLiveLines);
    }
    std::printf("\r%s%s\n\r%s%s\n", kClearLine, FileLine().c_str(), kClearLine, CountLine().c_str());
    std::fflush(stdout);
    m_drawn = true;
}

void MaintenanceRunLines::EraseLocked()
{
    // Moves up to the first live line and clears everything below it, so the message lands where
    // the lines were.
    if (m_drawn) {
        std::printf(kCursorUp, kLiveLines);
        std::printf("\r%s", kClearBelow);
        std::fflush(stdout);
        m_drawn = false;
    }
}

void MaintenanceRunLines::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clearing m_drawn without erasing leaves the lines on screen; the next Message or draw starts
    // below them instead of moving up over them.
    m_drawn = false;
}
