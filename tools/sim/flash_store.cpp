/*
 * Keeps the unit's files in a map by id and, when a directory is set, mirrors each one to the file
 * FileName gives. Store writes the disk copy first and changes the map only if that write
 * succeeded. Remove and Clear drop map entries and delete matching disk files, ignoring filesystem
 * errors.
 */
#include "tools/sim/flash_store.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace vsim {
namespace {

// Accepts exactly four hex digits in either case plus ".bin", so "ff00.bin" and "FF00.bin" match
// but "FF0.bin" and "FF00.BIN" do not; Clear deletes only what matches.
bool IsFlashFileName(const std::string& name)
{
    constexpr std::size_t kHexDigits = 4;
    if (name.size() != kHexDigits + 4 || name.substr(kHexDigits) != ".bin") {
        return false;
    }
    for (std::size_t i = 0; i < kHexDigits; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

FlashStore::FlashStore(std::filesystem::path directory) : m_directory(std::move(directory)) {}

std::string FlashStore::FileName(std::uint16_t id)
{
    char name[16];
    // The name is uppercase and zero-padded: id 0x00A gives "000A.bin", eight characters that fit
    // the buffer with the terminator.
    std::snprintf(name, sizeof name, "%04X.bin", static_cast<unsigned>(id));
    return name;
}

bool FlashStore::Store(std::uint16_t id, std::vector<std::uint8_t> bytes)
{
    if (!m_directory.empty()) {
        std::error_code ec;
        // A failure here is ignored; it shows up when the write below fails.
        std::filesystem::create_directories(m_directory, ec);
        std::ofstream out(m_directory / FileName(id), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Checked after close, so a failed final flush also returns false and leaves the map
        // unchanged.
        if (!out) {
            return false;
        }
    }
    // With no directory, the store keeps the file in memory only and always succeeds.
    m_files[id] = std::move(bytes);
    return true;
}

void FlashStore::Remove(std::uint16_t id)
{
    m_files.erase(id);
    if (!m_directory.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_directory / FileName(id), ec);
    }
}

void FlashStore::Clear()
{
    m_files.clear();
    if (m_directory.empty()) {
        return;
    }
    std::error_code ec;
    // Paths are collected first, so nothing is removed from the directory while the iterator is
    // still walking it.
    std::vector<std::filesystem::path> doomed;
    // Iteration stops at the first error; the files found up to then are still removed.
    for (std::filesystem::directory_iterator it(m_directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsFlashFileName(it->path().filename().string())) {
            doomed.push_back(it->path());
        }
    }
    for (const auto& path : doomed) {
        std::filesystem::remove(path, ec);
    }
}

std::optional<std::vector<std::uint8_t>> FlashStore::Get(std::uint16_t id) const
{
    const auto it = m_files.find(id);
    if (it == m_files.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace vsim
