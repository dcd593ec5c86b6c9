#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The program's four-number file version as its version resource (or the build) gives it, and the
// texts every desktop face builds from it.
struct ProgramVersion {
    std::uint16_t wMajor = 0;
    std::uint16_t wMinor = 0;
    std::uint16_t wBuild = 0;
    std::uint16_t wRevision = 0;
};

// The window title: TextId::ProductName, two spaces, "2.1.59.74"; TextId::TitleWithoutVersion when
// the program carries no version.
std::string ProgramWindowTitle(const std::optional<ProgramVersion>& version);
// The About page's line: the same as the title, but TextId::AboutWithoutVersion without a version.
std::string ProgramAboutLine(const std::optional<ProgramVersion>& version);
// What --version prints: "VekUtility 2.1.59.74", or "VekUtility (no version)".
std::string ProgramVersionLine(const std::optional<ProgramVersion>& version);
