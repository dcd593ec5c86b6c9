#pragma once
#include <atomic>

// The terminal the command line runs in. The platform's calls live in console_posix.cpp and
// console_win32.cpp.

// The first Ctrl-C (or SIGTERM) sets the cancel flag: the run gives up at its next wait and ends
// cleanly. A second one ends the program at once.
void InstallCancelHandler();
const std::atomic<bool>& CancelFlag();

// Whether the user ended an interactive wait: Ctrl-C, Esc, or the end of standard input.
bool UserEndedWait();

bool StdoutIsTerminal();
bool StdinIsTerminal();
