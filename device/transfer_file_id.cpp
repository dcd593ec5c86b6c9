/*
 * Reads the unit's file id from a file name. Names longer than the character limit are rejected
 * first; then the stem is parsed as hexadecimal after skipping leading white space and an optional
 * 0x. TransferFileIdFromPath reduces this detailed result to an optional.
 */
#include "device/transfer_file_id.h"

#include <string>

namespace {

bool IsSpace(char8_t c)
{
    return c == u8' ' || c == u8'\t' || c == u8'\n' || c == u8'\v' || c == u8'\f' || c == u8'\r';
}

int HexDigit(char8_t c)
{
    if (c >= u8'0' && c <= u8'9') {
        return c - u8'0';
    }
    if (c >= u8'a' && c <= u8'f') {
        return c - u8'a' + 10;
    }
    if (c >= u8'A' && c <= u8'F') {
        return c - u8'A' + 10;
    }
    return -1;
}

// Characters, not bytes: every byte that does not continue a UTF-8 sequence begins one.
std::size_t CharacterCount(const std::u8string& text)
{
    std::size_t count = 0;
    for (const char8_t c : text) {
        // A continuation byte has the top bits 10, so a two-byte é counts once.
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

FileIdFromName ReadTransferFileId(const std::filesystem::path& path)
{
    FileIdFromName result;
    const std::u8string name = path.filename().u8string();
    // The limit applies to the whole file name, extension included.
    if (CharacterCount(name) > static_cast<std::size_t>(kMaxTransferNameLength)) {
        result.problem = FileIdProblem::NameTooLong;
        return result;
    }
    // The last dot ends the stem: "a.b.bin" gives "a.b", and a name with no dot is its own stem.
    const std::size_t dot = name.rfind(u8'.');
    const std::u8string stem = dot == std::u8string::npos ? name : name.substr(0, dot);

    std::size_t i = 0;
    while (i < stem.size() && IsSpace(stem[i])) {
        ++i;
    }
    if (i + 1 < stem.size() && stem[i] == u8'0' && (stem[i + 1] == u8'x' || stem[i + 1] == u8'X')) {
        i += 2;
    }
    long long value = 0;
    bool anyDigit = false;
    for (; i < stem.size() && HexDigit(stem[i]) >= 0; ++i) {
        anyDigit = true;
        // Once the value passes FFFF it stops growing, so a long run of digits cannot overflow and
        // still fails the range check: "123456" stops at 0x12345.
        if (value <= kMaxTransferFileId) {
            value = value * 16 + HexDigit(stem[i]);
        }
    }
    if (!anyDigit || value < 1 || value > kMaxTransferFileId) {
        result.problem = FileIdProblem::NoValidId;
        return result;
    }
    result.id = static_cast<int>(value);
    return result;
}

std::optional<int> TransferFileIdFromPath(const std::filesystem::path& path)
{
    const FileIdFromName read = ReadTransferFileId(path);
    if (read.problem != FileIdProblem::None) {
        return std::nullopt;
    }
    return read.id;
}
