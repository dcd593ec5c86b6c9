/*
 * Builds and reads the text of sentences. It covers a reply's checksum digits, a checksum made not
 * to match, printable log forms of raw bytes, and strict parsing of decimal and hex fields.
 */
#include "tools/sim/sim_sentence.h"

#include <charconv>
#include <cstdio>

#include "protocol/checksum.h"

namespace vsim {
namespace {

char HexDigit(unsigned value)
{
    // Only the low four bits count, so callers pass value >> 4 for the high digit and the whole
    // byte for the low one.
    return "0123456789ABCDEF"[value & 0x0F];
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string BuildReply(int command, const std::vector<std::string>& fields)
{
    std::string reply = "$LOG" + std::to_string(command);
    for (const std::string& field : fields) {
        reply += ',';
        reply += field;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data());
    // The XOR runs from index 1, skipping "$", to the end of the string before "*" is added.
    const std::uint8_t sum = CalcXorChecksum(bytes, 1, static_cast<int>(reply.size()));
    reply += '*';
    reply += HexDigit(sum >> 4);
    reply += HexDigit(sum);
    reply += "\r\n";
    return reply;
}

std::string WithBadChecksum(const std::string& reply)
{
    const std::size_t star = reply.rfind('*');
    // A reply without "*" and two bytes after it comes back unchanged.
    if (star == std::string::npos || star + 2 >= reply.size()) {
        return reply;
    }
    std::string bad = reply;
    // Inverting the low digit's value keeps it a hex digit and always changes the byte.
    const int low = HexValue(bad[star + 2]);
    // A non-hex low digit counts as 0 and becomes F; a low digit A (10) becomes 5.
    bad[star + 2] = HexDigit(static_cast<unsigned>(low < 0 ? 0 : low) ^ 0x0F);
    return bad;
}

std::string Printable(std::string_view sentence)
{
    // Line ends are stripped only at the end; a CR or LF inside the sentence shows as <0D> or
    // <0A>.
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r')) {
        sentence.remove_suffix(1);
    }
    std::string text;
    text.reserve(sentence.size());
    for (char c : sentence) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += '<';
            text += HexDigit(byte >> 4);
            text += HexDigit(byte);
            text += '>';
        }
    }
    return text;
}

std::string RawBlock(const std::uint8_t* data, std::size_t size)
{
    std::string text = "<";
    for (std::size_t i = 0; i < size; ++i) {
        text += HexDigit(data[i] >> 4);
        text += HexDigit(data[i]);
    }
    text += '>';
    return text;
}

std::optional<long long> ParseDecimal(std::string_view text)
{
    // from_chars takes no "+", so one leading "+" is removed first, while a "-" is left to
    // from_chars.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Empty text, overflow, or any byte left over, as in "12x", gives nullopt.
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text)
{
    // An odd count fails; empty text gives an empty vector, not nullopt.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

}  // namespace vsim
