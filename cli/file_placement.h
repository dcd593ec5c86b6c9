#pragma once
#include <filesystem>
#include <system_error>

// Puts a finished file in its place under its final name in one step, without replacing what
// is there: when `to` exists (a file, a folder, a symlink, even a dangling one), nothing moves and
// the error is std::errc::file_exists. Both paths are in the same folder or at least on the same
// file system. The platform's calls live in file_placement_posix.cpp and file_placement_win32.cpp.
std::error_code MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
