/*
 * Buffers the bytes from the PC and cuts them, front first, into "$PROY" requests or fixed-size
 * data frames. Append adds bytes at the back. Next either lets TryRequest parse a request at the
 * front or cuts a frame of the size the caller expects. Consume moves m_head past what was used.
 * Text fields are checked byte by byte, while the two raw blocks are taken by the length their
 * fields announce. Noise before a "$" is skipped only while no frame is expected.
 */
#include "tools/sim/request_reader.h"

#include <algorithm>

#include "protocol/checksum.h"
#include "tools/sim/sim_sentence.h"

namespace vsim {
namespace {

constexpr char kRequestStart[] = "$PROY";
constexpr std::size_t kRequestStartLength = 5;
// Bytes after "*": two checksum digits and CR.
constexpr std::size_t kTrailerLength = 3;
// Compacting the buffer is worth it once this much has been consumed at its front.
constexpr std::size_t kCompactThreshold = 1 << 16;

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

int HexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// How many raw bytes follow the comma now reached, given the fields read so far; -1 when the
// request goes on with text fields, -2 when its length field cannot announce a raw block.
long long RawBlockLength(int command, const std::vector<std::string>& fields)
{
    // Command 104: after "$PROY104,32," come the 32 record bytes, once the single field "32" has
    // been read.
    if (command == 104 && fields.size() == 1 && fields[0] == "32") {
        return 32;
    }
    // Command 999 start or end: after four text fields the third gives the block length, so
    // "$PROY999,0,a,5,b," is followed by 5 raw bytes. A length that is not a number, is negative
    // or is above kMaxRawBlock makes the request malformed.
    if (command == 999 && fields.size() == 4 && (fields[0] == "0" || fields[0] == "2")) {
        const auto length = ParseDecimal(fields[2]);
        if (!length || *length < 0 || *length > static_cast<long long>(RequestReader::kMaxRawBlock)) {
            return -2;
        }
        return *length;
    }
    return -1;
}

}  // namespace

void RequestReader::Append(const std::uint8_t* data, std::size_t size)
{
    // Once everything is consumed the buffer starts over at zero instead of growing.
    if (m_head == m_buffer.size()) {
        m_buffer.clear();
        m_head = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

void RequestReader::Consume(std::size_t count)
{
    m_head += count;
    if (m_head >= m_buffer.size()) {
        m_buffer.clear();
        m_head = 0;
    } else if (m_head >= kCompactThreshold && m_head * 2 >= m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
}

void RequestReader::SkipToNextDollar()
{
    const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_head);
    // Consumes up to the next "$", or everything when none is buffered.
    const auto dollar = std::find(begin, m_buffer.end(), static_cast<std::uint8_t>('$'));
    Consume(static_cast<std::size_t>(dollar - begin));
}

RequestReader::Attempt RequestReader::TryRequest(const std::uint8_t* p, std::size_t n) const
{
    Attempt attempt;
    const auto need_more = [&attempt] {
        attempt.cut = Cut::NeedMore;
        return attempt;
    };
    const auto malformed = [&attempt] {
        attempt.cut = Cut::Malformed;
        return attempt;
    };

    std::size_t pos = 0;
    // A prefix of "$PROY" asks for more bytes; any other byte fails at once.
    for (; pos < kRequestStartLength; ++pos) {
        if (pos >= n)
            return need_more();
        if (p[pos] != static_cast<std::uint8_t>(kRequestStart[pos]))
            return malformed();
    }
    constexpr std::size_t kMaxCommandDigits = 4;
    int command = 0;
    while (pos < n && IsDigit(p[pos])) {
        command = command * 10 + (p[pos] - '0');
        ++pos;
        // Five or more command digits make the request malformed.
        if (pos - kRequestStartLength > kMaxCommandDigits)
            return malformed();
    }
    if (pos >= n)
        return need_more();
    if (pos == kRequestStartLength)
        return malformed();

    SimRequest& request = attempt.request;
    request.command = command;
    request.text.assign(p, p + pos);
    while (p[pos] == ',') {
        ++pos;
        request.text += ',';
        const long long raw = RawBlockLength(command, request.fields);
        if (raw == -2)
            return malformed();
        if (raw >= 0) {
            const auto length = static_cast<std::size_t>(raw);
            if (pos + length >= n)
                return need_more();  // the block and the "*" after it
            request.raw.assign(p + pos, p + pos + length);
            // The text keeps the block as <hex>, so it stays printable for logs.
            request.text += RawBlock(p + pos, length);
            pos += length;
            if (p[pos] != '*')
                return malformed();
            break;
        }
        const std::size_t start = pos;
        while (pos < n && p[pos] != ',' && p[pos] != '*') {
            // Control bytes, bytes from 0x7F up and a "$" inside a text field make the request
            // malformed.
            if (p[pos] < 0x20 || p[pos] >= 0x7F || p[pos] == '$')
                return malformed();
            // The limit counts from the start of the sentence, not of the field.
            if (++pos > kMaxTextRequest)
                return malformed();
        }
        if (pos >= n)
            return need_more();
        request.fields.emplace_back(p + start, p + pos);
        request.text.append(p + start, p + pos);
    }
    if (p[pos] != '*')
        return malformed();

    const std::size_t star = pos;
    for (std::size_t i = 1; i <= kTrailerLength; ++i) {
        if (star + i >= n)
            return need_more();
        // The two bytes after "*" must be hex digits and the third must be CR; anything else is
        // malformed, not a bad checksum.
        const bool ok = i < kTrailerLength ? HexValue(p[star + i]) >= 0 : p[star + i] == '\r';
        if (!ok)
            return malformed();
    }
    const int sent = HexValue(p[star + 1]) << 4 | HexValue(p[star + 2]);
    // A mismatched checksum still gives a complete request; checksumOk carries the result to the
    // caller.
    request.checksumOk = sent == CalcXorChecksum(p, 1, static_cast<int>(star));
    request.text.append(p + star, p + star + kTrailerLength);
    attempt.length = star + 1 + kTrailerLength;
    // An LF already buffered is taken with the sentence; one not yet received is dropped later
    // through m_skipLf.
    if (attempt.length < n && p[attempt.length] == '\n') {
        ++attempt.length;
    }
    attempt.cut = Cut::Complete;
    return attempt;
}

std::optional<SimInput> RequestReader::Next(std::size_t frameSize)
{
    for (;;) {
        // Otherwise a lone LF left from the previous request would be cut as the first byte of a
        // frame.
        if (m_skipLf && Buffered() > 0) {
            if (m_buffer[m_head] == '\n') {
                Consume(1);
            }
            m_skipLf = false;
        }
        const std::size_t n = Buffered();
        if (n == 0) {
            return std::nullopt;
        }
        const std::uint8_t* p = m_buffer.data() + m_head;

        if (frameSize > 0) {
            if (p[0] == '$') {
                Attempt attempt = TryRequest(p, n);
                // While a frame is due, a request that is cut off, malformed or has a bad checksum
                // is not waited for: its bytes become frame data once enough are buffered.
                if (attempt.cut == Cut::Complete && attempt.request.checksumOk) {
                    m_skipLf = p[attempt.length - 1] == '\r';
                    Consume(attempt.length);
                    return SimInput{std::move(attempt.request)};
                }
            }
            // A frame needs frameSize data bytes plus its XOR byte, for example 513 bytes for
            // frameSize 512.
            if (n < frameSize + 1) {
                return std::nullopt;
            }
            SimFrame frame;
            frame.data.assign(p, p + frameSize);
            frame.xorByte = p[frameSize];
            frame.xorOk = frame.xorByte == CalcXorChecksum(p, 0, static_cast<int>(frameSize));
            Consume(frameSize + 1);
            return SimInput{std::move(frame)};
        }

        if (p[0] != '$') {
            SkipToNextDollar();
            continue;
        }
        Attempt attempt = TryRequest(p, n);
        if (attempt.cut == Cut::NeedMore) {
            return std::nullopt;
        }
        if (attempt.cut == Cut::Malformed) {
            // Dropping the "$" first makes the search find the next one, not this one.
            Consume(1);
            SkipToNextDollar();
            continue;
        }
        m_skipLf = p[attempt.length - 1] == '\r';
        Consume(attempt.length);
        return SimInput{std::move(attempt.request)};
    }
}

}  // namespace vsim
