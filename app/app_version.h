#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The program's four-number file version, compiled in from the project version.
struct FileVersion {
    std::uint16_t wMajor = 0;
    std::uint16_t wMinor = 0;
    std::uint16_t wBuild = 0;
    std::uint16_t wRevision = 0;
};

// "2.1.59.74": exactly four decimal numbers of at most 65535, separated by dots.
std::optional<FileVersion> ParseFileVersion(std::string_view text);

// False for a build that carries no version.
bool GetAppFileVersion(std::uint16_t* pwMajor, std::uint16_t* pwMinor, std::uint16_t* pwBuild,
                       std::uint16_t* pwRevision);
std::optional<FileVersion> AppFileVersion();

// "Tesvar座標更新軟體  2.1.59.74"; without a version the window says "Vek Utility Online" and the
// About page "Vek-500座標更新軟體".
std::string WindowTitle(const std::optional<FileVersion>& version);
std::string AboutText(const std::optional<FileVersion>& version);
