#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "app_win32/window_integrity.h"

// `VekUtility --send "path,port"`: finds the running window (in this desktop) and sends it the
// port-number command as WM_COPYDATA: dwData 1, the text in the ANSI code page with its zero byte,
// the path made absolute first. Returns the exit code: 0 when the window took the command, 1 when
// there is no window, it refused the command (busy, malformed, a port number no listed port has),
// it runs as administrator (it drops our messages) or the text cannot be carried; `error` then says
// why, naming the listed ports when the port was not among them.
int SendPortCommand(const std::wstring& text, std::string* error);

// The message SendPortCommand sends for the command line's text: the path made absolute against
// this process's working folder (the window has a working folder of its own) and converted as a
// path into the ANSI code page, the rest converted as text, then the zero byte. Text that is not
// "path,port" goes as it is, for the window to refuse. Nothing, and `error` says why, when the
// path or the rest has characters the code page cannot carry.
std::optional<std::string> PortCommandMessage(const std::wstring& text, std::string* error);

// Why SendMessageTimeout failed, as SendPortCommand says it: the window runs as administrator
// (RunsAboveUs), else it did not answer in time.
std::string WhyTheWindowDidNotAnswer(DWORD sendError, const ProcessRights& window, const ProcessRights& own);
