#pragma once
#include <filesystem>
#include <system_error>

#include "protocol/file_handle.h"

// Newer firmware keeps a compact index in place of FF01.bin: for each 16-byte entry of FF01.bin
// (k = ceil((L - 4) / 16) entries for a file of L > 4 bytes, none otherwise) its bytes 8..15,
// then four zero bytes; 8 * k + 4 bytes in all. Bytes an entry lacks at the end of FF01.bin are
// written as zeros.
//
// Returns false when FF01.bin cannot be read or indexOut cannot be written; no partial indexOut
// is left behind then, and *failure (when given) names the file and the system's reason. FF01.bin
// itself is left in place. `creation` says how indexOut is created (CreateNew: never over an
// existing name).
struct IndexFileFailure {
    std::filesystem::path file;
    std::error_code error;
};
bool BuildIndexFile(const std::filesystem::path& ff01, const std::filesystem::path& indexOut,
                    FileOpenMode creation = FileOpenMode::Replace, IndexFileFailure* failure = nullptr);
