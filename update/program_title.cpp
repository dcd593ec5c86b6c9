/*
 * Builds the window title, the About line and the version line from an optional four-number
 * version, each with its own fixed text when no version is given.
 */
#include "update/program_title.h"

#include <cstdio>

namespace {

constexpr const char* kProductName = "Tesvar座標更新軟體";
constexpr const char* kTitleWithoutVersion = "Vek Utility Online";
constexpr const char* kAboutWithoutVersion = "Vek-500座標更新軟體";

std::string VersionNumbers(const ProgramVersion& v)
{
    char text[32];
    // Each uint16_t field is promoted to int, so the longest text (four 5-digit numbers and three
    // dots) is 23 characters and fits the 32-byte buffer.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v.wMajor, v.wMinor, v.wBuild, v.wRevision);
    return text;
}

std::string NameWithVersion(const ProgramVersion& v)
{
    return std::string(kProductName) + "  " + VersionNumbers(v);
}

}  // namespace

std::string ProgramWindowTitle(const std::optional<ProgramVersion>& version)
{
    return version ? NameWithVersion(*version) : kTitleWithoutVersion;
}

std::string ProgramAboutLine(const std::optional<ProgramVersion>& version)
{
    return version ? NameWithVersion(*version) : kAboutWithoutVersion;
}

std::string ProgramVersionLine(const std::optional<ProgramVersion>& version)
{
    return version ? "VekUtility " + VersionNumbers(*version) : std::string("VekUtility (no version)");
}
