#include "device/transfer_file_id.h"

#include <cctype>
#include <string>

namespace {
constexpr std::size_t kMaxNameLength = 49;
}

std::optional<int> TransferFileIdFromPath(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    if (name.size() > kMaxNameLength) {
        return std::nullopt;
    }
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);

    std::size_t i = 0;
    while (i < stem.size() && std::isspace(static_cast<unsigned char>(stem[i])) != 0) {
        ++i;
    }
    if (i + 1 < stem.size() && stem[i] == '0' && (stem[i + 1] == 'x' || stem[i + 1] == 'X')) {
        i += 2;
    }
    // Large stems are kept large (but bounded) so that the unit's echo can never match them.
    long long value = 0;
    for (; i < stem.size() && std::isxdigit(static_cast<unsigned char>(stem[i])) != 0; ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
        value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
        if (value > 0x7FFFFFFF) {
            value = 0x7FFFFFFF;
        }
    }
    return static_cast<int>(value);
}
