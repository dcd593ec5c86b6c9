#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A path that crosses as 8-bit text in the system's ANSI code page (the port-number command, the
// folder chooser's choice) is converted by these two and nothing else. std::filesystem's own 8-bit
// conversions do not use that code page: path::string() gives UTF-8 and path(std::string) reads
// the C library's locale, whose code page follows the user's format settings, not the system's.
// Inside the program a path stays wide.

// The path as ANSI bytes that name the same file again; nothing when a character of it has no
// place in the code page (no best-fit look-alike may stand in: it would name another file).
std::optional<std::string> AnsiFromPath(const std::filesystem::path& path);
// The path that ANSI bytes name; nothing when they are not text in the code page.
std::optional<std::filesystem::path> PathFromAnsi(std::string_view ansi);
// The system's ANSI code page, for messages that say why a path cannot be carried.
unsigned AnsiCodePage();
