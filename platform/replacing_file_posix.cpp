/*
 * Implements ReplacingFile over a raw descriptor: Create opens the part file, Write appends to it,
 * Finish fsyncs and closes it, and Commit renames it over the target. The destructor unlinks the
 * part file unless Commit succeeded, and failing calls return errno.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/replacing_file.h"

namespace {
constexpr const char* kPartSuffix = ".part";
constexpr mode_t kFileMode = 0644;
}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target)
    : m_target(std::move(target)), m_part(m_target.string() + kPartSuffix)
{}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed) {
        Discard();
    }
}

int ReplacingFile::Create()
{
    // O_TRUNC empties a part file left by an earlier run, so no stale tail survives.
    const int fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return errno;
    }
    m_handle = fd;
    m_created = true;
    return 0;
}

int ReplacingFile::Write(const char* data, std::size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked; the loop resumes after them and retries on EINTR.
        const ssize_t written = ::write(static_cast<int>(m_handle), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int ReplacingFile::Finish()
{
    if (m_handle < 0) {
        return 0;
    }
    // On disk before the rename, so a crash right after cannot leave an empty target behind.
    if (::fsync(static_cast<int>(m_handle)) != 0) {
        return errno;
    }
    const int fd = static_cast<int>(m_handle);
    // Cleared before close, so Discard never closes this descriptor a second time.
    m_handle = -1;
    return ::close(fd) != 0 ? errno : 0;
}

int ReplacingFile::Commit()
{
    if (const int error = Finish(); error != 0) {
        return error;
    }
    if (::rename(m_part.c_str(), m_target.c_str()) != 0) {
        return errno;
    }
    m_committed = true;
    return 0;
}

void ReplacingFile::Discard()
{
    CloseHandle();
    if (m_created) {
        ::unlink(m_part.c_str());
        m_created = false;
    }
}

void ReplacingFile::CloseHandle()
{
    if (m_handle >= 0) {
        ::close(static_cast<int>(m_handle));
        m_handle = -1;
    }
}

std::string ReplacingFile::ErrorText(int code)
{
    return std::system_category().message(code);
}
