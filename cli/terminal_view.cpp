#include "cli/terminal_view.h"

#include <cstdio>

#include "cli/console.h"
#include "update/update_texts.h"

namespace {

constexpr const char* kWaitCaption = "請稍候";
constexpr const char* kUnplugPrompt = "請拔除USB線";
constexpr const char* kPlugInPrompt = "請插入USB線";

bool IsSuccessMessage(const std::string& text)
{
    return text == texts::kUpdateSucceeded || text == texts::kPoiCleared;
}

}  // namespace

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
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

void TerminalView::SetText(Ctl id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool changed = m_texts[id] != text;
    m_texts[id] = text;
    if (changed && !text.empty() && id == Ctl::Status) {
        PrintLocked(text, false);
    }
}

std::string TerminalView::Text(Ctl id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts[id];
}

void TerminalView::SetProgressRange(int total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressTotal = total;
}

void TerminalView::SetProgress(int position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Position 0 is the bar being reset between steps, not progress.
    if (position > 0) {
        m_progress.Update(position, m_progressTotal);
    }
}

void TerminalView::SetPorts(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ports = names;
    m_selected = -1;
}

std::vector<std::string> TerminalView::Ports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports;
}

void TerminalView::SelectPort(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_selected = index >= 0 && index < static_cast<int>(m_ports.size()) ? index : -1;
}

int TerminalView::SelectedPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selected;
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

void TerminalView::ShowWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_waitShowing) {
        return;
    }
    m_waitShowing = true;
    m_waitCaption = kWaitCaption;
    PrintLocked(m_waitCaption, false);
}

bool TerminalView::WaitShowing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitShowing;
}

std::string TerminalView::WaitCaption()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitCaption;
}

void TerminalView::SetWaitCaption(const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (caption != m_waitCaption) {
        m_waitCaption = caption;
        PrintLocked(caption, false);
    }
}

void TerminalView::CloseWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waitShowing = false;
}

void TerminalView::SetReplugPrompt(ReplugPrompt prompt)
{
    PrintLine(prompt == ReplugPrompt::Unplug ? kUnplugPrompt : kPlugInPrompt);
}

bool TerminalView::ReplugCancelled()
{
    return UserEndedWait();
}
