#pragma once
#include <cstdint>
#include <filesystem>

// What a synthetic database file holds. The layout is the real one (little-endian, "%CDB"
// header, G1 x G2 index entries, trailer, 36-byte records); the values are pseudo-random except
// the version fields, the dimensions and each entry's record position.
struct SyntheticDbOptions {
    std::uint16_t g1 = 4;
    std::uint16_t g2 = 4;
    std::uint64_t records = 100;
    std::uint64_t seed = 1;
    std::uint32_t tailBytes = 0;  // 0, or 1..35 bytes after the last record
    std::uint16_t year = 2023;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint16_t issue = 1;
};

constexpr std::uint32_t kSyntheticMaxTail = 35;

// Size in bytes of the file the options describe.
std::uint64_t SyntheticDbSize(const SyntheticDbOptions& options);

// Record count that brings the file closest to totalBytes (at least 0).
std::uint64_t SyntheticRecordsForSize(std::uint64_t totalBytes, std::uint16_t g1, std::uint16_t g2,
                                      std::uint32_t tailBytes);

// Whether the options describe a database: a tail of at most 35 bytes, and records for an index
// with entries to point at.
bool SyntheticDbOptionsValid(const SyntheticDbOptions& options);

// Streams the file to path; false when the options are invalid or the file cannot be written, in
// which case nothing is left at path.
bool WriteSyntheticDb(const std::filesystem::path& path, const SyntheticDbOptions& options);
