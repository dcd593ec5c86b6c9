#pragma once
#include <cstdint>

#include "protocol/db_pieces.h"

// A database file found in the unit's file table: its id (0 when not listed) and the table's value
// for it, which the delete command carries.
struct DeviceFileEntry {
    std::uint32_t id = 0;
    std::uint32_t value = 0;
};

// The unit's ids of the database pieces.
constexpr std::uint32_t kHeaderFileId = CDbPreparation::kHeaderPieceId;
constexpr std::uint32_t kIndexFileId = CDbPreparation::kIndexPieceId;
constexpr std::uint32_t kRecordFileId = CDbPreparation::kRecordPieceId;
