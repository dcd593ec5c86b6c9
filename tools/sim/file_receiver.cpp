/*
 * Collects one file's bytes across calls to Start, Header, TakeFrame and End, keyed by the 16-bit
 * id kept in m_openId. Header tells the reader how many frames of what size to read next.
 * TakeFrame appends and counts down, and End closes the file and hands over the bytes.
 */
#include "tools/sim/file_receiver.h"

namespace vsim {

void FileReceiver::Start(std::uint16_t id)
{
    m_openId = id;
    m_bytes.clear();
    m_frameSize = 0;
    m_framesLeft = 0;
}

bool FileReceiver::Header(std::uint16_t id, int size, int count)
{
    // Cleared before the checks, so a rejected header leaves ExpectedFrameSize at 0.
    m_framesLeft = 0;
    if (m_openId != id || size < 1 || size > kMaxFrameSize || count < 1) {
        return false;
    }
    m_frameSize = static_cast<std::size_t>(size);
    m_framesLeft = count;
    return true;
}

void FileReceiver::TakeFrame(const std::vector<std::uint8_t>& data)
{
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    if (m_framesLeft > 0) {
        --m_framesLeft;
    }
}

std::optional<std::vector<std::uint8_t>> FileReceiver::End(std::uint16_t id)
{
    m_framesLeft = 0;
    if (m_openId != id) {
        return std::nullopt;
    }
    m_openId.reset();
    return std::move(m_bytes);
}

}  // namespace vsim
