#pragma once
// The pauses a file transfer must make whatever the unit's speed, so that a measured transfer can
// be set against the shortest time the exchange allows.
#include <chrono>
#include <cstdint>

namespace bench {

using namespace std::chrono_literals;

// Before every frame and again before its write.
inline constexpr std::chrono::milliseconds kPausePerFrame = 20ms;
// Every sentence (start, header, end, and any other request) is preceded by one send-and-wait
// pause.
inline constexpr std::chrono::milliseconds kPausePerSentence = 10ms;
// Between the last frame of a file and its end sentence.
inline constexpr std::chrono::milliseconds kPauseBeforeEndSentence = 100ms;

// Frames and header sentences of one file: the file goes in buffer-fulls; each buffer-full has a
// header for its whole frames and, for a remainder, a second header for one tail frame.
struct TransferShape {
    std::int64_t frames = 0;
    std::int64_t headers = 0;
};

inline TransferShape ShapeOfFile(std::int64_t fileBytes, std::int64_t bufferBytes, std::int64_t packetBytes)
{
    TransferShape shape;
    for (std::int64_t offset = 0; offset < fileBytes; offset += bufferBytes) {
        const std::int64_t block = fileBytes - offset < bufferBytes ? fileBytes - offset : bufferBytes;
        const std::int64_t whole = block / packetBytes;
        const bool tail = block % packetBytes != 0;
        shape.frames += whole + (tail ? 1 : 0);
        shape.headers += (whole > 0 ? 1 : 0) + (tail ? 1 : 0);
    }
    return shape;
}

// Start sentence, headers, frames, the pause before the end sentence and the end sentence.
inline std::chrono::milliseconds TransferFloor(const TransferShape& shape)
{
    return shape.frames * kPausePerFrame + shape.headers * kPausePerSentence + kPauseBeforeEndSentence +
        2 * kPausePerSentence;
}

}  // namespace bench
