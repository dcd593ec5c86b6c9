#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vsim {

// The unit's side of one file transfer: a start opens a file, each header announces how many
// frames of which size follow, taken frames are appended, the end hands the bytes over.
class FileReceiver {
public:
    // Largest frame the unit takes; the PC never sends more than this in one frame.
    static constexpr int kMaxFrameSize = 16384;

    // Opens (or opens again, dropping what came before) the file with this id.
    void Start(std::uint16_t id);

    // True when a file with this id is open and the size and count are sensible; the unit then
    // reads the next `count` frames by length.
    bool Header(std::uint16_t id, int size, int count);

    // Appends a frame and counts it off the announced ones.
    void TakeFrame(const std::vector<std::uint8_t>& data);

    // The PC went back to sentences before all announced frames came.
    void CancelFrames() { m_framesLeft = 0; }

    // The bytes of the open file with this id, which is closed; nullopt when no such file is open.
    std::optional<std::vector<std::uint8_t>> End(std::uint16_t id);

    std::size_t ExpectedFrameSize() const { return m_framesLeft > 0 ? m_frameSize : 0; }
    std::optional<std::uint16_t> OpenId() const { return m_openId; }
    std::size_t BytesReceived() const { return m_bytes.size(); }

private:
    std::optional<std::uint16_t> m_openId;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_frameSize = 0;
    int m_framesLeft = 0;
};

}  // namespace vsim
