#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Frames a reply body such as "$LOG109,1" the way the unit does: "*", the XOR of the bytes after
// "$" as two hexadecimal digits. Written independently of the code under test.
inline std::string Checksummed(std::string_view body, bool lowerCase = false)
{
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        sum ^= static_cast<unsigned char>(body[i]);
    }
    char digits[3];
    std::snprintf(digits, sizeof(digits), lowerCase ? "%02x" : "%02X", sum);
    return std::string(body) + "*" + digits;
}

// One reply line as it arrives: checksummed sentence, CR, LF.
inline std::string ReplyLine(std::string_view body)
{
    return Checksummed(body) + "\r\n";
}
