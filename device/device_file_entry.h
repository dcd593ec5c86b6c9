#pragma once
#include <cstdint>

// A database file found in the unit's file table: its id (0 when not listed) and the table's value
// for it, which the delete command carries.
struct DeviceFileEntry {
    std::uint32_t id = 0;
    std::uint32_t value = 0;
};

constexpr std::uint32_t kHeaderFileId = 0xFF00;
constexpr std::uint32_t kIndexFileId = 0xFF01;
constexpr std::uint32_t kRecordFileId = 0xFF02;
