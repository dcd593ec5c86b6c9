#include "app_win32/port_command_sender.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "app_win32/app_version.h"
#include "app_win32/vek_utility_sheet.h"
#include "device/port_discovery.h"
#include "device/serial_port.h"
#include "device/wide_text_win32.h"
#include "update/port_command.h"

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

// WM_COPYDATA answers only yes or no; why the window said no is found out the way it decided.
std::string RefusalReason(const std::string& message)
{
    const std::optional<PortCommand> command = ParsePortCommand(message);
    if (!command) {
        return port_command_refusal::kMalformed;
    }
    const PortScan scan = ScanPorts();
    const bool listed = std::any_of(scan.ports.begin(), scan.ports.end(),
                                    [&](const std::string& port) { return PortNumberOf(port) == command->portNumber; });
    return listed ? port_command_refusal::kBusy : PortNotListedText(command->portNumber, scan.ports);
}

}  // namespace

int SendPortCommand(const std::wstring& text, std::string* error)
{
    std::string ansi;
    if (!NarrowAnsi(text, &ansi)) {
        *error =
            "the command holds characters that the system's code page " + std::to_string(::GetACP()) + " cannot carry";
        return kNotSent;
    }
    // The window has a working folder of its own.
    std::string message = WithAbsolutePath(ansi);
    message.push_back('\0');
    const HWND window = FindSheetWindow();
    if (window == nullptr) {
        *error = "no VekUtility window is running";
        return kNotSent;
    }
    COPYDATASTRUCT data{};
    data.dwData = CVekUtilitySheet::kPortCommandId;
    data.cbData = static_cast<DWORD>(message.size());
    data.lpData = message.data();
    DWORD_PTR answer = FALSE;
    if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               kAnswerTimeoutMs, &answer)) {
        *error = "the window did not answer";
        return kNotSent;
    }
    if (answer != TRUE) {
        *error = "the window refused the command: " + RefusalReason(message);
        return kNotSent;
    }
    return kSent;
}
