/*
 * Moves a file with MoveFileExW, which refuses a taken name without the replace flag; both Windows
 * "exists" errors become std::errc::file_exists, and other errors keep their system code.
 */
#include <windows.h>

#include "cli/file_placement.h"

std::error_code MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0) != 0) {
        return {};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
    }
    return {static_cast<int>(error), std::system_category()};
}
