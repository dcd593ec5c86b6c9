#pragma once
#include <string>

// `VekUtility --send "path,port"`: finds the running window (in this desktop) and sends it the
// port-number command as WM_COPYDATA: dwData 1, the text in the ANSI code page with its zero byte,
// the path made absolute first. Returns the exit code: 0 when the window took the command, 1 when
// there is no window, it refused the command (busy, malformed, a port number no listed port has)
// or the text cannot be carried; `error` then says why, naming the listed ports when the port was
// not among them.
int SendPortCommand(const std::wstring& text, std::string* error);
