#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/system_error_text_win32.h"
#include "platform/replacing_file.h"

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kPartSuffix[] = L".part";
// Virus scanners, indexers and sync agents open a file the moment it appears or changes, often
// without sharing it; for that moment creating, replacing or renaming it fails with a sharing
// violation. Those calls are tried again for this long, this often, before they fail.
constexpr auto kSharingRetryTime = 2000ms;
constexpr auto kSharingRetryPause = 50ms;
// WriteFile takes at most this many bytes in one call.
constexpr std::size_t kMaxWrite = 1u << 30;

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

bool IsSharingViolation(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Runs `call` (true on success) until it succeeds, fails for another reason, or the time is up;
// 0 or the last error code.
template <typename Call>
int RetryingSharingViolations(Call&& call)
{
    const auto end = std::chrono::steady_clock::now() + kSharingRetryTime;
    for (;;) {
        if (call()) {
            return 0;
        }
        const DWORD error = ::GetLastError();
        if (!IsSharingViolation(error) || std::chrono::steady_clock::now() >= end) {
            return static_cast<int>(error);
        }
        std::this_thread::sleep_for(kSharingRetryPause);
    }
}

}  // namespace

// The handle member holds a HANDLE; INVALID_HANDLE_VALUE is -1, the member's "none".
ReplacingFile::ReplacingFile(std::filesystem::path target)
    : m_target(std::move(target)), m_part(m_target.native() + kPartSuffix)
{}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed) {
        Discard();
    }
}

int ReplacingFile::Create()
{
    // Always a new, empty file; others may read it while it grows but not write or delete it.
    HANDLE handle = INVALID_HANDLE_VALUE;
    const int error = RetryingSharingViolations([&] {
        handle = ::CreateFileW(m_part.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (error != 0) {
        return error;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    m_created = true;
    return 0;
}

int ReplacingFile::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < kMaxWrite ? size : kMaxWrite);
        DWORD written = 0;
        if (::WriteFile(AsHandle(m_handle), data, chunk, &written, nullptr) == 0) {
            return static_cast<int>(::GetLastError());
        }
        data += written;
        size -= written;
    }
    return 0;
}

int ReplacingFile::Finish()
{
    if (m_handle == -1) {
        return 0;
    }
    // On disk before the rename, so a crash right after cannot leave an empty target behind.
    const HANDLE handle = AsHandle(m_handle);
    m_handle = -1;
    const int flushError = ::FlushFileBuffers(handle) != 0 ? 0 : static_cast<int>(::GetLastError());
    const int closeError = ::CloseHandle(handle) != 0 ? 0 : static_cast<int>(::GetLastError());
    return flushError != 0 ? flushError : closeError;
}

int ReplacingFile::Commit()
{
    if (const int error = Finish(); error != 0) {
        return error;
    }
    // Write-through: the call returns once the new name is on disk as well. A scanner looking at
    // the finished part file, or at the older target, holds the rename up for a moment.
    if (const int error = RetryingSharingViolations([this] {
            return ::MoveFileExW(m_part.c_str(), m_target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        });
        error != 0) {
        return error;
    }
    m_committed = true;
    return 0;
}

void ReplacingFile::Discard()
{
    CloseHandle();
    if (m_created) {
        RetryingSharingViolations([this] { return ::DeleteFileW(m_part.c_str()) != 0; });
        m_created = false;
    }
}

void ReplacingFile::CloseHandle()
{
    if (m_handle != -1) {
        ::CloseHandle(AsHandle(m_handle));
        m_handle = -1;
    }
}

std::string ReplacingFile::ErrorText(int code)
{
    return SystemErrorText(static_cast<DWORD>(code));
}
