/*
 * Frames "$PROY" requests and reads the fields of "$LOG" replies. RequestBuilder writes the
 * prefix, the command number and the fields into a caller's buffer. It latches an overflow flag,
 * so a request that does not fit is never framed; otherwise Finish has FrameRequest add the
 * checksum and CR LF. ReplyFields walks one sentence with a single moving position. Its numeric
 * readers pass each field to ReadDecimal, ReadHex or ReadReal, which give 0 or saturate rather
 * than fail.
 */
#include "protocol/sentence.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "protocol/checksum.h"

namespace {

constexpr char kRequestStart[] = "$PROY";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return i;
}

}  // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

int FrameRequest(std::uint8_t* buffer, int n)
{
    const std::uint8_t sum = CalcXorChecksum(buffer, 1, n);
    buffer[n] = '*';
    // The high nibble comes first, then the low nibble, both from an upper-case table: a sum of
    // 0x3A is written "3A".
    buffer[n + 1] = static_cast<std::uint8_t>(kUpperHexDigits[sum >> 4]);
    buffer[n + 2] = static_cast<std::uint8_t>(kUpperHexDigits[sum & 0x0F]);
    buffer[n + 3] = '\r';
    buffer[n + 4] = '\n';
    return n + kRequestFramingLength;
}

RequestBuilder::RequestBuilder(std::uint8_t* buffer, std::size_t capacity, int command)
    : m_buffer(buffer), m_capacity(capacity)
{
    Append(kRequestStart, sizeof(kRequestStart) - 1);
    const std::string number = std::to_string(command);
    Append(number.data(), number.size());
}

RequestBuilder& RequestBuilder::Field(int value)
{
    const std::string number = std::to_string(value);
    return FieldText(number);
}

RequestBuilder& RequestBuilder::FieldText(std::string_view text)
{
    Comma();
    Append(text.data(), text.size());
    return *this;
}

RequestBuilder& RequestBuilder::Comma()
{
    Append(",", 1);
    return *this;
}

RequestBuilder& RequestBuilder::Raw(const std::uint8_t* bytes, std::size_t count)
{
    Append(bytes, count);
    return *this;
}

int RequestBuilder::Finish()
{
    // Append keeps m_length at most m_capacity, so the subtraction cannot wrap; the framing needs
    // five spare bytes.
    if (m_overflow || m_buffer == nullptr || m_capacity - m_length < kRequestFramingLength ||
        m_length > static_cast<std::size_t>(std::numeric_limits<int>::max() - kRequestFramingLength)) {
        return 0;
    }
    return FrameRequest(m_buffer, static_cast<int>(m_length));
}

void RequestBuilder::Append(const void* bytes, std::size_t count)
{
    // A zero count returns before the null checks, so an empty field never counts as overflow.
    if (m_overflow || count == 0) {
        return;
    }
    if (m_buffer == nullptr || bytes == nullptr || count > m_capacity - m_length) {
        m_overflow = true;
        return;
    }
    std::memcpy(m_buffer + m_length, bytes, count);
    m_length += count;
}

int ReadDecimal(std::string_view text)
{
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude in 64 bits and stop growing it once it is beyond any int.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    // The cap of INT_MAX + 1 lets "-2147483648" read as exactly INT_MIN, while "2147483648" clamps
    // to INT_MAX.
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit);
    }
    const long long value = negative ? -magnitude : magnitude;
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::uint32_t ReadHex(std::string_view text)
{
    // No blanks are skipped and no prefix is read: "0x1F" stops at "x" and gives 0. "1FFFFFFFF" is
    // held at kLimit + 1 in the loop, then clamped to 0xFFFFFFFF.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            break;
        }
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), kLimit + 1);
    }
    return static_cast<std::uint32_t>(std::min(value, kLimit));
}

double ReadReal(std::string_view text)
{
    std::size_t i = SkipBlanks(text);
    // from_chars takes a "-" but not a "+"; a "+" followed by another sign is not a number.
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            return 0.0;
        }
    }
    if (i >= text.size()) {
        return 0.0;
    }
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double: a negative exponent underflows to 0, anything else overflows to an
        // infinity of the number's sign.
        const std::string_view parsed(first, static_cast<std::size_t>(result.ptr - first));
        // ptr still ends past the matched text, so "1e-400" reads as 0 and "-1e400" as negative
        // infinity.
        const std::size_t exponent = parsed.find_first_of("eE");
        if (exponent != std::string_view::npos && exponent + 1 < parsed.size() && parsed[exponent + 1] == '-') {
            return 0.0;
        }
        const bool negative = !parsed.empty() && parsed.front() == '-';
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (result.ec != std::errc()) {
        return 0.0;
    }
    return value;
}

void CopyText(std::string_view text, char* slot, std::size_t slotSize)
{
    if (slot == nullptr || slotSize == 0) {
        return;
    }
    std::memset(slot, 0, slotSize);
    // A 10-byte slot keeps at most 9 characters before its NUL.
    const std::size_t count = std::min(text.size(), slotSize - 1);
    if (count > 0) {
        std::memcpy(slot, text.data(), count);
    }
}

ReplyFields::ReplyFields(const char* sentence, int length, std::size_t maxFieldChars) : m_maxFieldChars(maxFieldChars)
{
    // Starting out ended makes every field empty text and every number 0.
    if (sentence == nullptr || length <= 0) {
        m_bEnded = true;
        return;
    }
    m_sentence = std::string_view(sentence, static_cast<std::size_t>(length));
}

std::string_view ReplyFields::Text()
{
    if (m_bEnded) {
        return {};
    }
    std::string_view field;
    // Example: "$LOG113,1*3A" gives "$LOG113", then "1" (ended at "*"), then empty fields.
    const std::size_t end = m_sentence.find_first_of(",*", m_pos);
    if (end == std::string_view::npos || m_sentence[end] == '*') {
        // The last field: the fields end at the "*" before the checksum.
        field = m_sentence.substr(m_pos, end == std::string_view::npos ? std::string_view::npos : end - m_pos);
        m_bEnded = true;
    } else {
        field = m_sentence.substr(m_pos, end - m_pos);
        m_pos = end + 1;
    }
    // The position has already moved past the whole field, so the rest of a long field is dropped,
    // not read as the next one.
    return field.substr(0, std::min(field.size(), m_maxFieldChars));
}

std::string_view ReplyFields::Raw(std::size_t count)
{
    if (m_bEnded) {
        return {};
    }
    // The bytes are taken by count, ignoring "," and "*", and are not cut at the field limit;
    // anything but a following "," ends the walk.
    const std::string_view field = m_sentence.substr(m_pos, count);
    m_pos += field.size();
    if (m_pos < m_sentence.size() && m_sentence[m_pos] == ',') {
        ++m_pos;
    } else {
        m_bEnded = true;
    }
    return field;
}

void ReplyFields::Skip(int count)
{
    // Past the last field this reads empty fields; a count of 0 or less skips nothing.
    for (int i = 0; i < count; ++i) {
        Text();
    }
}
