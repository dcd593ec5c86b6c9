/*
 * Rewrites text so that control characters become <XX> hex tags while printable ASCII and,
 * optionally, well-formed UTF-8 pass through unchanged. EscapeControlCharacters walks the bytes
 * once. C0 and DEL are tagged, and other ASCII is copied. A byte above 0x7F is either decoded with
 * Utf8Sequence and kept or tagged, or tagged on its own. EscapeControlCharactersByLine cuts the
 * text at line feeds and escapes each piece, so the line feeds stay untouched.
 */
#include "protocol/escaped_text.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint32_t kDelete = 0x7F;
constexpr std::uint32_t kFirstC1 = 0x80;
constexpr std::uint32_t kLastC1 = 0x9F;

// Only the low eight bits are written, as two digits; for example 0x1B gives "<1B>" and U+009B
// gives "<9B>".
void AppendEscaped(std::string& out, std::uint32_t value)
{
    out += '<';
    out += kHexDigits[(value >> 4) & 0xF];
    out += kHexDigits[value & 0xF];
    out += '>';
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` and the code point it spells; 0 when the
// bytes there are no such sequence (a stray continuation byte, an overlong form, a surrogate, a
// value beyond U+10FFFF, a sequence cut short).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        // For example, E0 80 80 would be an overlong form of U+0000, and ED A0 80 would spell the
        // surrogate U+D800; these bounds reject both.
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // With F4 the second byte stops at 0x8F, so the largest value is U+10FFFF.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(c)) {
            return 0;
        }
        codePoint = (codePoint << 6) | (c & 0x3Fu);
    }
    return length;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text, NonAsciiBytes nonAscii)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == kDelete) {
            AppendEscaped(out, c);
            ++at;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length =
            nonAscii == NonAsciiBytes::DecodedText ? Utf8Sequence(text, at, codePoint) : std::size_t{0};
        if (length == 0) {
            AppendEscaped(out, c);
            ++at;
        } else if (codePoint >= kFirstC1 && codePoint <= kLastC1) {
            AppendEscaped(out, codePoint);
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string EscapeControlCharactersByLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (;;) {
        // For the last piece find gives npos, and substr takes the rest of the text.
        const std::size_t end = text.find('\n');
        out += EscapeControlCharacters(text.substr(0, end));
        if (end == std::string_view::npos) {
            return out;
        }
        out += '\n';
        text.remove_prefix(end + 1);
    }
}
