#include "cli/console_win32.h"

#include <thread>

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
constexpr const wchar_t* kSessionEndWindowClass = L"VekUtilSessionEnd";

// Set once the command has ended and cleaned up; a session that ends waits for it.
HANDLE CleanedUpEvent()
{
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// The session is ending and the program with it as soon as the caller returns: the run is told
// to stop and given its time to clean up first.
void CancelAndWaitForCleanUp()
{
    g_cancel = true;
    if (const HANDLE cleanedUp = CleanedUpEvent()) {
        ::WaitForSingleObject(cleanedUp, kSessionEndCleanUpMs);
    }
}

std::atomic<HWND> g_sessionEndWindow{nullptr};

LRESULT CALLBACK SessionEndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE;  // the session may end; the run is ended cleanly when it does
    case WM_ENDSESSION:
        if (wParam != FALSE) {
            CancelAndWaitForCleanUp();
        }
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// The hidden window's thread: it makes the window and serves it for the life of the program.
void ServeSessionEndWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SessionEndWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSessionEndWindowClass;
    if (::RegisterClassW(&windowClass) == 0) {
        return;
    }
    // A top-level window that is never shown: a message-only window would not hear the session's
    // broadcasts.
    const HWND window = ::CreateWindowExW(0, kSessionEndWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                          windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return;
    }
    g_sessionEndWindow = window;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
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

// Ctrl-C and Ctrl-Break stand for SIGINT: a second one ends the program at once. Closing the
// console window, logging off and shutting down end the program as soon as this returns, so they
// wait here for the run to clean up; a repeat of one of them is the same ending, never a reason to
// end sooner.
BOOL WINAPI HandleConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (g_cancel.exchange(true)) {
            // Asked twice: the user does not want to wait for the run to end cleanly. Ended as
            // the system ends a program on Ctrl-C, without running anything more of this one.
            ::TerminateProcess(::GetCurrentProcess(), kInterruptedExitCode);
        }
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        CancelAndWaitForCleanUp();
        return TRUE;
    default:
        return FALSE;
    }
}

HWND SessionEndWindow()
{
    return g_sessionEndWindow;
}

void InstallCancelHandler()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    CleanedUpEvent();
    ::SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
    std::thread(ServeSessionEndWindow).detach();
}

const std::atomic<bool>& CancelFlag()
{
    return g_cancel;
}

void ReportCleanedUp()
{
    if (const HANDLE cleanedUp = CleanedUpEvent()) {
        ::SetEvent(cleanedUp);
    }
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
