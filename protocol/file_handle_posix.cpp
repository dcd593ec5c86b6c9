#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/file_handle.h"

namespace {

// As fopen creates files: narrowed by the process's umask.
constexpr mode_t kNewFileMode = 0666;

NotRegularFile KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return NotRegularFile::Folder;
    }
    if (S_ISFIFO(mode)) {
        return NotRegularFile::NamedPipe;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return NotRegularFile::Device;
    }
    if (S_ISSOCK(mode)) {
        return NotRegularFile::Socket;
    }
    return NotRegularFile::Other;
}

std::FILE* Fail(std::error_code* error, std::error_code code, int errnoValue)
{
    if (error != nullptr) {
        *error = code;
    }
    errno = errnoValue;
    return nullptr;
}

std::FILE* FailWithErrno(std::error_code* error, int errnoValue)
{
    return Fail(error, std::error_code(errnoValue, std::generic_category()), errnoValue);
}

std::FILE* FailNotRegular(std::error_code* error, mode_t mode)
{
    const NotRegularFile kind = KindOf(mode);
    return Fail(error, MakeError(kind), kind == NotRegularFile::Folder ? EISDIR : EINVAL);
}

int OpenRetryingInterrupts(const char* path, int flags)
{
    int fd = -1;
    do {
        fd = ::open(path, flags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A regular file opened for reading without ever blocking. The path is looked at first, so that a
// device is never opened at all (opening one can have effects of its own, such as a serial port's
// control lines); the opened file is looked at again, so that a path swapped in between cannot
// slip through, and the open itself does not wait for a pipe's writer.
std::FILE* OpenForReading(const std::filesystem::path& path, std::error_code* error)
{
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        return FailWithErrno(error, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        return FailNotRegular(error, before.st_mode);
    }
    const int fd = OpenRetryingInterrupts(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return FailWithErrno(error, errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int saved = errno;
        ::close(fd);
        return opened.st_mode != 0 ? FailNotRegular(error, opened.st_mode) : FailWithErrno(error, saved);
    }
    // Reads of a regular file never wait anyway; stdio is handed an ordinary descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int saved = errno;
        ::close(fd);
        return FailWithErrno(error, saved);
    }
    return file;
}

}  // namespace

std::FILE* OpenFile(const std::filesystem::path& path, FileOpenMode mode, std::error_code* error)
{
    if (mode == FileOpenMode::Read) {
        return OpenForReading(path, error);
    }
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    flags |= mode == FileOpenMode::CreateNew ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    const int fd = OpenRetryingInterrupts(path.c_str(), flags);
    if (fd < 0) {
        return FailWithErrno(error, errno);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int saved = errno;
        ::close(fd);
        return FailWithErrno(error, saved);
    }
    return file;
}
