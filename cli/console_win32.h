#pragma once
#include <windows.h>

// What the Windows console does when its session ends, open to the tests.

// How long closing the console window, a logoff or a shutdown holds the program up for the run to
// clean up (the cancel ends its waits within 100 ms; removing its work files takes a moment). The
// system ends a program 5 s after its console was closed, and asks the user about one that holds
// up a logoff or a shutdown for longer: this stays below both.
constexpr DWORD kSessionEndCleanUpMs = 4000;

// The console's control handler, run by the system on a thread it starts for the event.
BOOL WINAPI HandleConsoleEvent(DWORD event);

// The hidden window that hears of a logoff or a shutdown (WM_QUERYENDSESSION, WM_ENDSESSION): a
// console program that loads user32.dll, as this one does through shell32.dll, gets those as a
// window program does instead of as console events. Null before InstallCancelHandler, or when the
// window could not be made.
HWND SessionEndWindow();
