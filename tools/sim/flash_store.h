#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsim {

// The unit's flash: files by id, kept in memory and, when a directory is given, also written
// there as "%04X.bin" so that a person or a test can look at them.
class FlashStore {
public:
    explicit FlashStore(std::filesystem::path directory = {});

    void SetDirectory(std::filesystem::path directory) { m_directory = std::move(directory); }

    // False when the file could not be written to the directory (the memory copy is not kept).
    bool Store(std::uint16_t id, std::vector<std::uint8_t> bytes);
    void Remove(std::uint16_t id);
    // Erases every file, also "%04X.bin" files in the directory the unit did not write itself.
    void Clear();

    std::optional<std::vector<std::uint8_t>> Get(std::uint16_t id) const;

    static std::string FileName(std::uint16_t id);  // "FF00.bin"

private:
    std::filesystem::path m_directory;
    std::map<std::uint16_t, std::vector<std::uint8_t>> m_files;
};

}  // namespace vsim
