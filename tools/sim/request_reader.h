#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vsim {

// One "$PROY" request as the unit received it.
struct SimRequest {
    int command = 0;
    std::vector<std::string> fields;  // text fields after the command number, in order
    std::vector<std::uint8_t> raw;  // the raw block of "$PROY104,32," and "$PROY999,0|2,..."
    std::string text;  // the whole sentence without CR LF, raw bytes as <hex>
    bool checksumOk = false;
};

// One raw data frame of a file transfer: the announced number of bytes, then their XOR.
struct SimFrame {
    std::vector<std::uint8_t> data;
    std::uint8_t xorByte = 0;
    bool xorOk = false;
};

using SimInput = std::variant<SimRequest, SimFrame>;

// Cuts the byte stream from the PC into requests and data frames. Two requests carry raw bytes
// that may hold CR, LF or "*", and frames have no framing at all, so both are cut by length.
class RequestReader {
public:
    // Largest raw block a start or end sentence may carry; anything longer is noise.
    static constexpr std::size_t kMaxRawBlock = 16384;
    // Largest text request the PC sends ("$PROY104,64," and 64 hex digits) with room to spare.
    static constexpr std::size_t kMaxTextRequest = 256;

    void Append(const std::uint8_t* data, std::size_t size);

    // The next complete request or frame, if the buffered bytes hold one. frameSize > 0 says that
    // the unit waits for a data frame of that many bytes (plus its XOR byte). While it waits, a
    // complete request with a good checksum at the front still counts as a request: the PC has
    // given up on the frames and goes on with sentences.
    std::optional<SimInput> Next(std::size_t frameSize);

    std::size_t Buffered() const { return m_buffer.size() - m_head; }

private:
    enum class Cut { NeedMore, Malformed, Complete };
    struct Attempt {
        Cut cut = Cut::NeedMore;
        std::size_t length = 0;  // bytes of the sentence including CR (LF when already here)
        SimRequest request;
    };

    Attempt TryRequest(const std::uint8_t* p, std::size_t n) const;
    void Consume(std::size_t count);
    void SkipToNextDollar();

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_head = 0;
    bool m_skipLf = false;  // the last request ended at CR with its LF not yet received
};

}  // namespace vsim
