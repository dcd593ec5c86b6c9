#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

// A C stream that closes itself; the piece files are streamed through stdio's buffers.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

enum class FileOpenMode {
    // Binary reading of a regular file only. The open never blocks: a named pipe, a device, a
    // socket or a folder is refused at once (a pipe without a writer would hold the caller for
    // ever), also when the path is swapped for one of them after an earlier check.
    Read,
    // Binary writing, created or truncated.
    Replace,
    // Binary writing of a file that did not exist: an existing name, a symbolic link included, is
    // refused and left as it is, so that nothing the caller did not make is overwritten or followed.
    CreateNew,
};

// Opens a file as the mode says; nullptr on failure, with errno set and, when `error` is given, the
// system's reason in it. On Windows a file held for a moment by a virus scanner or a sync agent
// (a sharing violation) is tried again for a short while before the open fails. The platform's
// calls live in file_handle_posix.cpp and file_handle_win32.cpp.
std::FILE* OpenFile(const std::filesystem::path& path, FileOpenMode mode, std::error_code* error = nullptr);

// Opens a file for binary reading, or for binary writing (created or truncated).
inline std::FILE* OpenFile(const std::filesystem::path& path, bool forWriting)
{
    return OpenFile(path, forWriting ? FileOpenMode::Replace : FileOpenMode::Read);
}

// Why OpenFile refused a path for reading that is no regular file (the error's category is
// NotRegularFileCategory()).
enum class NotRegularFile { Folder = 1, NamedPipe, Device, Socket, Other };
const std::error_category& NotRegularFileCategory();
std::error_code MakeError(NotRegularFile kind);
