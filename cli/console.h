#pragma once
#include <atomic>

// The terminal the command line runs in. The platform's calls live in console_posix.cpp and
// console_win32.cpp.

// Whatever ends a terminal session asks the run to end cleanly: Ctrl-C, SIGTERM and SIGHUP (the
// terminal closed, an ssh connection dropped) on POSIX; Ctrl-C, Ctrl-Break, closing the console
// window, logging off and shutting down on Windows. Each sets the cancel flag: the run gives up at
// its next wait, cleans up its work files and ends with a line that says what the unit was left
// with. A second Ctrl-C (or SIGTERM) ends the program at once.
//
// A reader that goes away (`vekutil update | head`) does not end the program: SIGPIPE is ignored
// and writes to stdout fail instead; so is SIGXFSZ, so that a file size limit is a write error the
// command reports and cleans up after, like a full disk.
void InstallCancelHandler();
const std::atomic<bool>& CancelFlag();
// The command has ended and cleaned up after itself. A session that is ending (Windows: the
// console closed, a logoff, a shutdown) waits for this, within what the system allows, before the
// program is ended.
void ReportCleanedUp();

// Whether the user ended an interactive wait: Ctrl-C, Esc, or the end of standard input.
bool UserEndedWait();

bool StdoutIsTerminal();
bool StdinIsTerminal();
