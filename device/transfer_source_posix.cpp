/*
 * Opens a path read-only, keeps its descriptor and size only when it names a regular file, and
 * reads from it until the caller's buffer is full or the file ends. Open first closes whatever was
 * open, so one object can be reused for several files. Close runs again from the destructor and
 * leaves the handle at -1 and the size at 0, the state Close checks for.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/transfer_source.h"

TransferSource::~TransferSource()
{
    Close();
}

TransferSource::OpenResult TransferSource::Open(const std::filesystem::path& path, std::string* systemText)
{
    Close();
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *systemText = std::strerror(errno);
        return OpenResult::NotOpened;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *systemText = std::strerror(errno);
        ::close(fd);
        return OpenResult::NotOpened;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A FIFO, device or directory returns here without setting systemText.
        return OpenResult::NotRegularFile;
    }
    // Reads of a regular file never wait anyway; the flag goes so that none returns EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    // When F_GETFL fails, the descriptor stays non-blocking and the open still succeeds.
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    m_handle = fd;
    // The size is taken once at open and is not refreshed if the file grows later.
    m_size = static_cast<std::int64_t>(info.st_size);
    return OpenResult::Opened;
}

std::int64_t TransferSource::Read(std::uint8_t* buffer, std::size_t capacity, std::string* systemText)
{
    std::size_t total = 0;
    // One read may return fewer bytes than asked, so the loop continues. A result below capacity
    // means end of file: with 1000 bytes left and a capacity of 4096, the call returns 1000 and
    // the next call returns 0.
    while (total < capacity) {
        const ssize_t n = ::read(static_cast<int>(m_handle), buffer + total, capacity - total);
        if (n < 0) {
            // A read cut short by a signal is retried, not reported.
            if (errno == EINTR) {
                continue;
            }
            *systemText = std::strerror(errno);
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

void TransferSource::Close()
{
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
        m_handle = -1;
    }
    m_size = 0;
}
