#pragma once
#include <filesystem>
#include <optional>

// The unit knows a file by a 16-bit id taken from its name: the stem read as a hexadecimal number
// (optional leading white space, an optional "0x", then hexadecimal digits up to the first other
// character): "FF00.bin" is 0xFF00, "1A.bin" 0x1A. A name the unit cannot take gives no id.

// The transfer's limit for a file name, in characters.
constexpr int kMaxTransferNameLength = 49;
constexpr int kMaxTransferFileId = 0xFFFF;

enum class FileIdProblem {
    None,
    NameTooLong,  // more than 49 characters
    NoValidId,  // no hexadecimal number, or one outside 1 to FFFF
};

struct FileIdFromName {
    int id = 0;  // when there is no problem
    FileIdProblem problem = FileIdProblem::None;
};

FileIdFromName ReadTransferFileId(const std::filesystem::path& path);

// The id a name gives, nothing when it gives none the unit can take.
std::optional<int> TransferFileIdFromPath(const std::filesystem::path& path);
