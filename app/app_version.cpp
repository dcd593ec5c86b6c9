/*
 * Turns the version text compiled into the build into four 16-bit numbers: ParseFileVersion checks
 * a text, AppFileVersion applies it to the build's own text and GetAppFileVersion hands the
 * numbers out through pointers.
 */
#include "app/app_version.h"

#include <charconv>
#include <cstdio>

namespace {

constexpr int kVersionParts = 4;

#ifdef VEK_FILE_VERSION
constexpr const char* kCompiledVersion = VEK_FILE_VERSION;
#else
constexpr const char* kCompiledVersion = nullptr;
#endif

}  // namespace

std::optional<FileVersion> ParseFileVersion(std::string_view text)
{
    std::uint16_t parts[kVersionParts] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < kVersionParts; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, parts[i]);
        if (error != std::errc{} || next == at) {
            return std::nullopt;
        }
        at = next;
    }
    if (at != end) {
        return std::nullopt;
    }
    return FileVersion{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<FileVersion> AppFileVersion()
{
    if (kCompiledVersion == nullptr) {
        return std::nullopt;
    }
    return ParseFileVersion(kCompiledVersion);
}

bool GetAppFileVersion(std::uint16_t* pwMajor, std::uint16_t* pwMinor, std::uint16_t* pwBuild,
                       std::uint16_t* pwRevision)
{
    const std::optional<FileVersion> version = AppFileVersion();
    // On false the four outputs are left as they were.
    if (!version || pwMajor == nullptr || pwMinor == nullptr || pwBuild == nullptr || pwRevision == nullptr) {
        return false;
    }
    *pwMajor = version->wMajor;
    *pwMinor = version->wMinor;
    *pwBuild = version->wBuild;
    *pwRevision = version->wRevision;
    return true;
}
