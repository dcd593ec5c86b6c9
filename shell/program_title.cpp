/*
 * Builds the window title, About line and --version text from an optional four-number version.
 * With a version, the title and About line share one form: the product name, two spaces, then the
 * numbers. Without one, each of the three texts has its own fallback.
 */
#include "shell/program_title.h"

#include <cstdio>

#include "text/catalogue.h"

namespace {

std::string VersionNumbers(const ProgramVersion& v)
{
    // 32 bytes is more than enough: four 16-bit numbers have at most five digits each, so with
    // three dots and the zero byte the text needs at most 24 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v.wMajor, v.wMinor, v.wBuild, v.wRevision);
    return text;
}

std::string NameWithVersion(const ProgramVersion& v)
{
    return std::string(Text(TextId::ProductName)) + "  " + VersionNumbers(v);
}

}  // namespace

std::string ProgramWindowTitle(const std::optional<ProgramVersion>& version)
{
    return version ? NameWithVersion(*version) : Text(TextId::TitleWithoutVersion);
}

std::string ProgramAboutLine(const std::optional<ProgramVersion>& version)
{
    return version ? NameWithVersion(*version) : Text(TextId::AboutWithoutVersion);
}

std::string ProgramVersionLine(const std::optional<ProgramVersion>& version)
{
    return version ? "VekUtility " + VersionNumbers(*version) : std::string("VekUtility (no version)");
}
