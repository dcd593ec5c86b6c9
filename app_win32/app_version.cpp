/*
 * Reads the running executable's fixed file version from the version resource of its own path and
 * splits the two double words into four parts.
 */
#include "app_win32/app_version.h"

#include <string>
#include <vector>

namespace {
constexpr DWORD kPathChars = MAX_PATH;
}  // namespace

BOOL GetAppFileVersion(WORD* pwMajor, WORD* pwMinor, WORD* pwBuild, WORD* pwRevision)
{
    wchar_t path[kPathChars] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, kPathChars);
    // A length equal to the buffer size means the path was cut short, so it is refused rather than
    // read.
    if (length == 0 || length >= kPathChars) {
        return FALSE;
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        return FALSE;
    }
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path, 0, size, block.data())) {
        return FALSE;
    }
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    // The root block "\\" holds the VS_FIXEDFILEINFO; a missing or too short block is refused.
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || info == nullptr ||
        infoSize < sizeof(VS_FIXEDFILEINFO)) {
        return FALSE;
    }
    *pwMajor = HIWORD(info->dwFileVersionMS);
    *pwMinor = LOWORD(info->dwFileVersionMS);
    *pwBuild = HIWORD(info->dwFileVersionLS);
    *pwRevision = LOWORD(info->dwFileVersionLS);
    // For example, dwFileVersionMS 0x00020005 and dwFileVersionLS 0x000A0003 give the parts 2, 5,
    // 10 and 3.
    return TRUE;
}

std::optional<ProgramVersion> AppFileVersion()
{
    ProgramVersion version;
    if (!GetAppFileVersion(&version.wMajor, &version.wMinor, &version.wBuild, &version.wRevision)) {
        return std::nullopt;
    }
    return version;
}
