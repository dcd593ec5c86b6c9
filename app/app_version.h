#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/program_title.h"

// The program's four-number file version, compiled in from the project version.
using FileVersion = ProgramVersion;

// "2.1.59.74": exactly four decimal numbers of at most 65535, separated by dots.
std::optional<FileVersion> ParseFileVersion(std::string_view text);

// False for a build that carries no version.
bool GetAppFileVersion(std::uint16_t* pwMajor, std::uint16_t* pwMinor, std::uint16_t* pwBuild,
                       std::uint16_t* pwRevision);
std::optional<FileVersion> AppFileVersion();

// The window title and the About line (shell/program_title.h).
inline std::string WindowTitle(const std::optional<FileVersion>& version)
{
    return ProgramWindowTitle(version);
}
inline std::string AboutText(const std::optional<FileVersion>& version)
{
    return ProgramAboutLine(version);
}
