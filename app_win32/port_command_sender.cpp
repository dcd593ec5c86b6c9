#include "app_win32/port_command_sender.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app_win32/app_version.h"
#include "app_win32/vek_utility_sheet.h"
#include "app_win32/window_integrity.h"
#include "device/ansi_path_win32.h"
#include "device/port_discovery.h"
#include "device/serial_port.h"
#include "device/wide_text_win32.h"
#include "shell/port_command.h"
#include "text/filled_text.h"

namespace {

constexpr int kSent = 0;
constexpr int kNotSent = 1;
// A window that does not answer within this is taken to hang.
constexpr UINT kAnswerTimeoutMs = 10000;

BOOL CALLBACK FindMarkedWindow(HWND window, LPARAM found)
{
    if (::GetPropW(window, CVekUtilitySheet::kWindowMark) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// By its title, as other programs find it; else by the mark the window carries, which a window of
// another version has too.
HWND FindSheetWindow()
{
    const std::wstring title = Widen(ProgramWindowTitle(AppFileVersion()));
    const HWND byTitle = ::FindWindowW(nullptr, title.c_str());
    if (byTitle != nullptr && ::GetPropW(byTitle, CVekUtilitySheet::kWindowMark) != nullptr) {
        return byTitle;
    }
    HWND found = nullptr;
    ::EnumWindows(FindMarkedWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string NotInCodePage(TextId what, const std::wstring& text)
{
    return Filled(what, Narrow(text).c_str(), static_cast<unsigned>(AnsiCodePage()));
}

// WM_COPYDATA answers only yes or no; why the window said no is found out the way it decided.
std::string RefusalReason(const std::string& message)
{
    const std::optional<PortCommand> command = ParsePortCommand(message);
    if (!command) {
        return Text(port_command_refusal::kMalformed);
    }
    const PortScan scan = ScanPorts();
    const bool listed = std::any_of(scan.ports.begin(), scan.ports.end(),
                                    [&](const std::string& port) { return PortNumberOf(port) == command->portNumber; });
    return listed ? Text(port_command_refusal::kBusy) : PortNotListedText(command->portNumber, scan.ports);
}

}  // namespace

std::optional<std::string> PortCommandMessage(const std::wstring& text, std::string* error)
{
    std::string message;
    const std::optional<PortCommandPathSpan> span = FindPortCommandPath(std::wstring_view(text));
    std::size_t restAt = 0;
    if (span) {
        std::filesystem::path path(text.substr(span->start, span->end - span->start));
        std::error_code ec;
        if (const std::filesystem::path absolute = std::filesystem::absolute(path, ec); !ec) {
            path = absolute;
        }
        const std::optional<std::string> ansiPath = AnsiFromPath(path);
        if (!ansiPath) {
            *error = NotInCodePage(TextId::PortCommandPathNotInCodePage, path.native());
            return std::nullopt;
        }
        message = std::string(span->start, ',') + *ansiPath;  // the commas before the path kept
        restAt = span->end;
    }
    std::string rest;
    if (!NarrowAnsi(text.substr(restAt), &rest)) {
        *error = NotInCodePage(TextId::PortCommandTextNotInCodePage, text);
        return std::nullopt;
    }
    message += rest;
    message.push_back('\0');
    return message;
}

std::string WhyTheWindowDidNotAnswer(DWORD sendError, const ProcessRights& window, const ProcessRights& own)
{
    return Text(RunsAboveUs(sendError, window, own) ? port_command_refusal::kWindowElevated
                                                    : TextId::PortCommandNoAnswer);
}

int SendPortCommand(const std::wstring& text, std::string* error)
{
    const std::optional<std::string> message = PortCommandMessage(text, error);
    if (!message) {
        return kNotSent;
    }
    const HWND window = FindSheetWindow();
    if (window == nullptr) {
        *error = Text(TextId::PortCommandNoWindow);
        return kNotSent;
    }
    COPYDATASTRUCT data{};
    data.dwData = CVekUtilitySheet::kPortCommandId;
    data.cbData = static_cast<DWORD>(message->size());
    data.lpData = const_cast<char*>(message->data());
    // The command may start an update whose wait dialog must come to the front: this process was
    // just started by the user and may let the window's process take the foreground.
    DWORD windowProcess = 0;
    ::GetWindowThreadProcessId(window, &windowProcess);
    if (windowProcess != 0) {
        ::AllowSetForegroundWindow(windowProcess);
    }
    DWORD_PTR answer = FALSE;
    ::SetLastError(ERROR_SUCCESS);
    if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               kAnswerTimeoutMs, &answer)) {
        const DWORD sendError = ::GetLastError();
        *error = WhyTheWindowDidNotAnswer(sendError, RightsOfProcess(windowProcess), OwnRights());
        return kNotSent;
    }
    if (answer != TRUE) {
        *error = Filled(TextId::PortCommandRefused, RefusalReason(*message).c_str());
        return kNotSent;
    }
    return kSent;
}
