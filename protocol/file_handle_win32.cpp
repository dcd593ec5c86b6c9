#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "protocol/file_handle.h"

namespace {

using namespace std::chrono_literals;

// Virus scanners, indexers and sync agents open a file the moment it appears or changes, often
// without sharing it; for that moment other opens fail with a sharing violation. They are tried
// again for this long, this often, before the open fails.
constexpr auto kSharingRetryTime = 2000ms;
constexpr auto kSharingRetryPause = 50ms;

bool IsSharingViolation(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

int ErrnoFor(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// The system's own text for a Windows error code, in UTF-8 like every other text of the program.
class Win32FileErrors : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }
    std::string message(int code) const override
    {
        wchar_t* buffer = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        std::string text;
        if (length > 0 && buffer != nullptr) {
            const int bytes =
                ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
            text.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
            if (bytes > 0) {
                ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                                      nullptr);
            }
        }
        ::LocalFree(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        return text.empty() ? "system error " + std::to_string(code) : text;
    }
};

const std::error_category& Win32FileErrorCategory()
{
    static const Win32FileErrors category;
    return category;
}

std::FILE* Fail(std::error_code* error, std::error_code code, int errnoValue)
{
    if (error != nullptr) {
        *error = code;
    }
    errno = errnoValue;
    return nullptr;
}

std::FILE* FailWithSystemError(std::error_code* error, DWORD code)
{
    return Fail(error, std::error_code(static_cast<int>(code), Win32FileErrorCategory()), ErrnoFor(code));
}

// CreateFileW, tried again while another program holds the file for a moment.
HANDLE CreateRetryingSharingViolations(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                                       DWORD* lastError)
{
    const auto end = std::chrono::steady_clock::now() + kSharingRetryTime;
    for (;;) {
        const HANDLE handle =
            ::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return handle;
        }
        *lastError = ::GetLastError();
        if (!IsSharingViolation(*lastError) || std::chrono::steady_clock::now() >= end) {
            return INVALID_HANDLE_VALUE;
        }
        std::this_thread::sleep_for(kSharingRetryPause);
    }
}

}  // namespace

std::FILE* OpenFile(const std::filesystem::path& path, FileOpenMode mode, std::error_code* error)
{
    const bool reading = mode == FileOpenMode::Read;
    if (reading) {
        // A folder cannot be opened as a file; it would only show as "access denied", which is
        // also what a scanner's lock looks like.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return Fail(error, MakeError(NotRegularFile::Folder), EISDIR);
        }
    }
    DWORD access = GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = CREATE_NEW;  // fails for any existing name, a link included
    if (reading) {
        access = GENERIC_READ;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        disposition = OPEN_EXISTING;
    } else if (mode == FileOpenMode::Replace) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        disposition = CREATE_ALWAYS;
    }
    DWORD lastError = 0;
    const HANDLE handle = CreateRetryingSharingViolations(path, access, share, disposition, &lastError);
    if (handle == INVALID_HANDLE_VALUE) {
        return FailWithSystemError(error, lastError);
    }
    if (reading) {
        // Only files on a disk: a named pipe, a console or a port ("CON", "COM1") is refused.
        const DWORD type = ::GetFileType(handle);
        if (type != FILE_TYPE_DISK) {
            ::CloseHandle(handle);
            return Fail(error,
                        MakeError(type == FILE_TYPE_PIPE       ? NotRegularFile::NamedPipe
                                      : type == FILE_TYPE_CHAR ? NotRegularFile::Device
                                                               : NotRegularFile::Other),
                        EINVAL);
        }
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | (reading ? _O_RDONLY : 0));
    if (fd == -1) {
        const int saved = errno;
        ::CloseHandle(handle);
        return Fail(error, std::error_code(saved, std::generic_category()), saved);
    }
    std::FILE* file = ::_fdopen(fd, reading ? "rb" : "wb");
    if (file == nullptr) {
        const int saved = errno;
        ::_close(fd);
        return Fail(error, std::error_code(saved, std::generic_category()), saved);
    }
    return file;
}
