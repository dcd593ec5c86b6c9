/*
 * Reads the date and issue from the first twelve bytes of a database header or header piece, after
 * checking the "%CDB" magic. The two public functions differ only in the byte order used for the
 * 16-bit year and issue. Month and day are single bytes read as they stand.
 */
#include "protocol/db_header_version.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint8_t kMagic[] = {'%', 'C', 'D', 'B'};
constexpr std::size_t kYearOffset = 4;
constexpr std::size_t kMonthOffset = 6;
constexpr std::size_t kDayOffset = 7;
constexpr std::size_t kIssueOffset = 8;

enum class Order { LittleEndian, BigEndian };

std::uint16_t Read16(const std::uint8_t* at, Order order)
{
    // Bytes 0x01 0x02 read as 0x0201 little-endian and 0x0102 big-endian.
    return order == Order::LittleEndian ? static_cast<std::uint16_t>(at[0] | (at[1] << 8))
                                        : static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::optional<DbHeaderVersion> ReadVersion(const std::uint8_t* bytes, std::size_t size, Order order)
{
    // The null and size checks come first, so the magic comparison and the field reads stay within
    // the given bytes.
    if (bytes == nullptr || size < kDbVersionHeaderSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes)) {
        return std::nullopt;
    }
    DbHeaderVersion version;
    version.year = Read16(bytes + kYearOffset, order);
    version.month = bytes[kMonthOffset];
    version.day = bytes[kDayOffset];
    version.issue = Read16(bytes + kIssueOffset, order);
    return version;
}

}  // namespace

std::optional<DbHeaderVersion> ReadDatabaseHeaderVersion(const std::uint8_t* bytes, std::size_t size)
{
    return ReadVersion(bytes, size, Order::LittleEndian);
}

std::optional<DbHeaderVersion> ReadHeaderPieceVersion(const std::uint8_t* bytes, std::size_t size)
{
    return ReadVersion(bytes, size, Order::BigEndian);
}
