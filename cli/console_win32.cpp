#include <windows.h>

#include "cli/console.h"

namespace {

std::atomic<bool> g_cancel{false};

constexpr char kEscape = 0x1B;
// Ctrl-Z: the console's end of input.
constexpr wchar_t kConsoleEndOfInput = 0x1A;
// Console input events read in one go while looking for Esc.
constexpr DWORD kInputEventBatch = 16;
// The exit code the system gives a program that Ctrl-C ended.
constexpr UINT kInterruptedExitCode = static_cast<UINT>(STATUS_CONTROL_C_EXIT);

// Runs on a thread the system starts for the event. Ctrl-C and Ctrl-Break stand for SIGINT,
// closing the console window, logging off and shutting down for SIGTERM.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (g_cancel.exchange(true)) {
            // Asked twice: the user does not want to wait for the run to end cleanly. Ended as
            // the system ends a program on Ctrl-C, without running anything more of this one.
            ::TerminateProcess(::GetCurrentProcess(), kInterruptedExitCode);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Takes what the console has queued without waiting: Esc or Ctrl-Z end the wait.
bool ConsoleEndedWait(HANDLE input)
{
    DWORD pending = 0;
    while (::GetNumberOfConsoleInputEvents(input, &pending) != 0 && pending > 0) {
        INPUT_RECORD records[kInputEventBatch];
        DWORD read = 0;
        if (::ReadConsoleInputW(input, records, kInputEventBatch, &read) == 0 || read == 0) {
            return false;
        }
        for (DWORD i = 0; i < read; ++i) {
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            if (records[i].EventType == KEY_EVENT && key.bKeyDown &&
                (key.wVirtualKeyCode == VK_ESCAPE || key.uChar.UnicodeChar == kConsoleEndOfInput)) {
                return true;
            }
        }
    }
    return false;
}

// One byte from input that is not a console: the end of input or Esc end the wait.
bool ByteEndedWait(HANDLE input)
{
    char c = 0;
    DWORD read = 0;
    if (::ReadFile(input, &c, 1, &read, nullptr) == 0 || read == 0) {
        return true;
    }
    return c == kEscape;
}

}  // namespace

void InstallCancelHandler()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

const std::atomic<bool>& CancelFlag()
{
    return g_cancel;
}

bool UserEndedWait()
{
    if (g_cancel) {
        return true;
    }
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return false;  // no input at all: only Ctrl-C ends the wait
    }
    if (IsConsole(input)) {
        return ConsoleEndedWait(input);
    }
    switch (::GetFileType(input)) {
    case FILE_TYPE_PIPE: {
        // Only what has arrived is read, so the wait's own time-outs stay in charge.
        DWORD available = 0;
        if (::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) == 0) {
            return true;  // the writer closed its end
        }
        return available > 0 && ByteEndedWait(input);
    }
    case FILE_TYPE_DISK:
    case FILE_TYPE_CHAR:
        // A file or a device such as NUL answers at once.
        return ByteEndedWait(input);
    default:
        return false;
    }
}

bool StdoutIsTerminal()
{
    return IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE));
}

bool StdinIsTerminal()
{
    return IsConsole(::GetStdHandle(STD_INPUT_HANDLE));
}
