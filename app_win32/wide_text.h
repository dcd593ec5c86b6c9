#pragma once
#include <windows.h>

#include <string>
#include <string_view>

// The program's texts are UTF-8; the Win32 calls take UTF-16. Texts exchanged with other programs
// and the unit (the port-number command, port names) are 8-bit text in the ANSI code page.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
std::wstring WidenAnsi(std::string_view ansi);
// Nothing when a character has no place in the ANSI code page: no best-fit look-alike may stand in
// for it, since it would name another file.
bool NarrowAnsi(std::wstring_view wide, std::string* ansi);

// A window's (a control's) text.
std::wstring WindowTextOf(HWND window);
