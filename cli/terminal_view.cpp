/*
 * Prints an update run on the terminal. Steps, prompts and messages each become a line through
 * PrintLocked, which first ends any live progress line. Progress goes through ProgressLine. One
 * mutex serialises the run and the transfer callback.
 */
#include "cli/terminal_view.h"

#include <cstdio>

#include "cli/console.h"
#include "text/catalogue.h"
#include "protocol/escaped_text.h"

TerminalView::TerminalView(UpdateRunKind kind, bool assumeYes) : UpdateRunLines(kind), m_assumeYes(assumeYes) {}

void TerminalView::PrintLine(const std::string& line, bool error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLocked(line, error);
}

void TerminalView::PrintLocked(const std::string& line, bool error)
{
    // Without this, a message would be written onto the end of the in-place progress line.
    m_progress.Finish();
    std::FILE* out = error ? stderr : stdout;
    // Messages may carry what the unit reported; its control characters are shown, not obeyed.
    std::fprintf(out, "%s\n", EscapeControlCharactersByLine(line).c_str());
    std::fflush(out);
}

void TerminalView::Progress(std::int64_t done, std::int64_t total)
{
    // 0 is the display being reset between steps, not progress.
    if (done > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_progress.Update(done, total);
    }
}

bool TerminalView::Answer(const std::string& question)
{
    // The lock is held while waiting for the answer, so progress from the other thread waits until
    // the user replies.
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLocked(question + Text(m_assumeYes ? TextId::CliAnswerAssumed : TextId::CliAnswerPrompt), false);
    if (m_assumeYes) {
        return true;
    }
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

bool TerminalView::UserEndedWait()
{
    // The qualifier calls the global function, not this member again.
    return ::UserEndedWait();
}
