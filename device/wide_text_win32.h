#pragma once
#include <optional>
#include <string>
#include <string_view>

// The program's texts are UTF-8; the Win32 calls take UTF-16. Texts exchanged with other programs
// and the unit (the command line, the port-number command, port names) are 8-bit text in the ANSI
// code page. A text that does not convert comes back empty.
std::wstring Widen(std::string_view utf8);
// Nothing when the text is not valid UTF-8, where Widen takes it with stand-ins for the bad bytes.
std::optional<std::wstring> WidenValidUtf8(std::string_view text);
std::string Narrow(std::wstring_view wide);
std::wstring WidenAnsi(std::string_view ansi);
// Nothing when a character has no place in the ANSI code page: no best-fit look-alike may stand in
// for it, since it would name another file or read as an option.
bool NarrowAnsi(std::wstring_view wide, std::string* ansi);
// The text in the ANSI code page, the system's stand-ins (a best-fit look-alike, else the code
// page's default character) in place of the characters it lacks.
std::string NarrowAnsiBestFit(std::wstring_view wide);
