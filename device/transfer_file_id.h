#pragma once
#include <filesystem>
#include <optional>

// The unit knows a file by a 16-bit id taken from its name: the stem read as a hexadecimal
// number ("FF00.bin" is 0xFF00, "1A.bin" 0x1A, "voice.bin" 0). Names longer than 49
// characters are refused (nullopt).
std::optional<int> TransferFileIdFromPath(const std::filesystem::path& path);
