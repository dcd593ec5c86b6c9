#include "cli/terminal_view.h"

#include <cstdio>

#include "cli/console.h"
#include "protocol/escaped_text.h"
#include "text/catalogue.h"

TerminalView::TerminalView(bool assumeYes) : m_assumeYes(assumeYes) {}

void TerminalView::PrintLine(const std::string& line, bool error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLocked(line, error);
}

void TerminalView::PrintLocked(const std::string& line, bool error)
{
    m_progress.Finish();
    std::FILE* out = error ? stderr : stdout;
    // Messages may carry what the unit reported; its control characters are shown, not obeyed.
    std::fprintf(out, "%s\n", EscapeControlCharactersByLine(line).c_str());
    std::fflush(out);
}

void TerminalView::ShowStatus(const std::string& text, bool changed)
{
    if (changed && !text.empty()) {
        PrintLocked(text, false);
    }
}

void TerminalView::ShowWaitCaption(const std::string& caption, bool changed)
{
    if (changed) {
        PrintLocked(caption, false);
    }
}

void TerminalView::ShowProgress(int position, int total)
{
    // Position 0 is the bar being reset between steps, not progress.
    if (position > 0) {
        m_progress.Update(position, total);
    }
}

void TerminalView::Message(const std::string& text, const std::string&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLocked(text, !IsSuccessMessage(text));
}

bool TerminalView::AskYesNo(const std::string& text, const std::string&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLocked(text + (m_assumeYes ? " [y]" : " [y/N]"), false);
    if (m_assumeYes) {
        return true;
    }
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

void TerminalView::SetReplugPrompt(ReplugPrompt prompt)
{
    PrintLine(::Text(prompt == ReplugPrompt::Unplug ? TextId::ReplugUnplug : TextId::ReplugPlugIn));
}

bool TerminalView::ReplugCancelled()
{
    return UserEndedWait();
}
