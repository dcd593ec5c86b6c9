#include "cli/terminal_view.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "device/port_discovery.h"
#include "update/update_texts.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kWaitCaption = "請稍候";
constexpr const char* kUnplugPrompt = "請拔除USB線";
constexpr const char* kPlugInPrompt = "請插入USB線";
constexpr auto kPresencePoll = 500ms;

std::atomic<bool> g_cancel{false};
std::atomic<bool> g_inReplug{false};

// True when the user ended the wait: Ctrl-C, or the end of standard input.
bool UserCancelled()
{
    if (g_cancel) {
        return true;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP)) != 0) {
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) <= 0) {
            return true;  // end of input
        }
        return c == 0x1B;  // Esc
    }
    return false;
}

// Waits until the unit's presence is `wanted`; false when cancelled first.
bool WaitForPresence(bool wanted)
{
    while (!UserCancelled()) {
        if (IsUsbSerialPresent() == wanted) {
            return true;
        }
        std::this_thread::sleep_for(kPresencePoll);
    }
    return false;
}

bool IsSuccessMessage(const std::string& text)
{
    return text == texts::kUpdateSucceeded || text == texts::kPoiCleared;
}

}  // namespace

TerminalView::TerminalView(Options options) : m_options(options) {}

void TerminalView::HandleInterrupt(int signal)
{
    if (g_inReplug) {
        g_cancel = true;
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void TerminalView::PrintLine(const std::string& line, bool error)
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
    if (!changed || text.empty()) {
        return;
    }
    if (id == Ctl::Status) {
        PrintLine(text);
    }
}

std::string TerminalView::Text(Ctl id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts[id];
}

void TerminalView::Enable(Ctl, bool) {}

void TerminalView::SetChecked(Ctl id, bool checked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_checked[id] = checked;
}

bool TerminalView::Checked(Ctl id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_checked[id];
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
    m_messages.push_back(text);
    PrintLine(text, !IsSuccessMessage(text));
}

bool TerminalView::AskYesNo(const std::string& text, const std::string&)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintLine(text + (m_options.assumeYes ? " [y]" : " [y/N]"));
    if (m_options.assumeYes) {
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
    PrintLine(m_waitCaption);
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
        PrintLine(caption);
    }
}

void TerminalView::CloseWait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waitShowing = false;
}

bool TerminalView::RunReplug()
{
    if (!m_options.replug) {
        return false;
    }
    g_cancel = false;
    g_inReplug = true;
    struct ReplugScope {
        ~ReplugScope() { g_inReplug = false; }
    } scope;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PrintLine(kUnplugPrompt);
    }
    if (!WaitForPresence(false)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PrintLine(kPlugInPrompt);
    }
    if (!WaitForPresence(true)) {
        return false;
    }
    if (m_options.rescanAfterReplug) {
        SetPorts(ScanPorts().ports);
        SelectPort(0);
    }
    return true;
}

std::vector<std::string> TerminalView::Messages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}
