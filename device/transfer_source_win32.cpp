#include <windows.h>

#include "device/system_error_text_win32.h"
#include "device/transfer_source.h"

namespace {

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// ReadFile takes at most this many bytes per call.
constexpr std::size_t kMaxReadChunk = 0x40000000;

}  // namespace

TransferSource::~TransferSource()
{
    Close();
}

TransferSource::OpenResult TransferSource::Open(const std::filesystem::path& path, std::string* systemText)
{
    Close();
    // Others may read the file meanwhile, but nobody may write to it or cut it.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *systemText = SystemErrorText(::GetLastError());
        return OpenResult::NotOpened;
    }
    // A pipe or a device opens as well; only a file on a disk is a file to send.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return OpenResult::NotRegularFile;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        *systemText = SystemErrorText(::GetLastError());
        ::CloseHandle(file);
        return OpenResult::NotOpened;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
    m_size = size.QuadPart;
    return OpenResult::Opened;
}

std::int64_t TransferSource::Read(std::uint8_t* buffer, std::size_t capacity, std::string* systemText)
{
    std::size_t total = 0;
    while (total < capacity) {
        const std::size_t want = capacity - total < kMaxReadChunk ? capacity - total : kMaxReadChunk;
        DWORD got = 0;
        if (!::ReadFile(AsHandle(m_handle), buffer + total, static_cast<DWORD>(want), &got, nullptr)) {
            *systemText = SystemErrorText(::GetLastError());
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return static_cast<std::int64_t>(total);
}

void TransferSource::Close()
{
    if (m_handle != -1) {
        ::CloseHandle(AsHandle(m_handle));
        m_handle = -1;
    }
    m_size = 0;
}
