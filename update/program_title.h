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

// The window title: "Tesvar座標更新軟體", two spaces, "2.1.59.74"; "Vek Utility Online" when the
// program carries no version.
std::string ProgramWindowTitle(const std::optional<ProgramVersion>& version);
// The About page's line: the same as the title, but "Vek-500座標更新軟體" without a version.
std::string ProgramAboutLine(const std::optional<ProgramVersion>& version);
// What --version prints: "VekUtility 2.1.59.74", or "VekUtility (no version)".
std::string ProgramVersionLine(const std::optional<ProgramVersion>& version);
