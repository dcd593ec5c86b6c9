#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The file a transfer sends, opened before anything goes to the unit. Only a regular file is
// taken, and opening never waits (a pipe named like a voice file would otherwise block until some
// program writes to it). Its size is taken from the open file, once: the transfer sends that many
// bytes, and a file that ends sooner (cut by another program meanwhile) is a read failure, not a
// short success. The platform's calls live in transfer_source_posix.cpp and
// transfer_source_win32.cpp.
class TransferSource {
public:
    enum class OpenResult { Opened, NotOpened, NotRegularFile };

    TransferSource() = default;
    ~TransferSource();
    TransferSource(const TransferSource&) = delete;
    TransferSource& operator=(const TransferSource&) = delete;

    // On NotOpened, *systemText holds the system's words for why.
    OpenResult Open(const std::filesystem::path& path, std::string* systemText);
    // The size the file had when it was opened.
    std::int64_t Size() const { return m_size; }
    // Reads until `capacity` bytes are in or the file ends: the count read, 0 at its end, -1 when
    // reading failed (*systemText says why).
    std::int64_t Read(std::uint8_t* buffer, std::size_t capacity, std::string* systemText);
    void Close();

private:
    std::intptr_t m_handle = -1;  // a descriptor or a handle, -1 when closed
    std::int64_t m_size = 0;
};
