#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

// The version a speed-camera database carries in its header: year, month, day and issue number,
// the same four parts the unit reports for the database it holds (command 108 item 4).
struct DbHeaderVersion {
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint16_t issue = 0;
};

// The leading bytes that hold the magic and the version; a version can be read once these are in.
inline constexpr std::size_t kDbVersionHeaderSize = 12;
// The header piece as the unit stores it (FF00.bin).
inline constexpr std::size_t kHeaderPieceSize = 44;

// The version in the first bytes of a database file (little-endian, "%CDB" first); nothing when
// fewer than kDbVersionHeaderSize bytes are given or the magic is not "%CDB".
std::optional<DbHeaderVersion> ReadDatabaseHeaderVersion(const std::uint8_t* bytes, std::size_t size);

// The version in a header piece (FF00.bin: the same header with its numbers big-endian).
std::optional<DbHeaderVersion> ReadHeaderPieceVersion(const std::uint8_t* bytes, std::size_t size);
