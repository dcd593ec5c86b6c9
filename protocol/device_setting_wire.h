#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "protocol/device_params.h"

class ReplyFields;

// Each of the unit's settings by name. A setting's row here says how it travels; the row with the
// same id in maintenance/device_setting_texts.cpp says how it is shown, offered and named.
enum class SettingId : std::size_t {
    CriticalAlert,
    RoadAlert,
    AlarmHour,
    AlarmMinute,
    FunctionType,
    SpeedCompensation,
    UtcOffset,
    AmMode,
    AmSpeedLimit,
    CameraSpeedLimit,
};

// The settings as plain numbers: the UTC offset in signed half-hours, the speed compensation as a
// signed number, everything else as the unit counts it. What a write takes, what the simulated
// unit keeps. The defaults are the values a unit is assumed to have before its record is read.
struct SettingValues {
    int criticalAlert = 0;
    int roadAlert = 3;
    int alarmHour = 6;
    int alarmMinute = 0;
    int functionType = 1;
    int speedCompensation = 0;
    int utcOffsetHalfHours = 0;
    int amMode = 1;
    int amSpeedLimit = 30;
    int cameraSpeedLimit = 50;
};

// How a setting lies in the 32-byte payload of command 104 (and the simulated unit's record).
enum class PayloadForm {
    Byte,  // the value's low byte
    Flag,  // a chosen value goes as 1 for anything but 0; a payload byte reads as it is
    SignMagnitude,  // bit 7 the sign, bits 0-6 the magnitude
    BigEndian16,  // two bytes, high first
};

// How a setting is written in the parameter reply of command 108 (item 3).
enum class ReplyForm {
    Decimal,  // its low byte (16 bits for BigEndian16 settings) as a decimal number
    SignedDecimal,  // a signed decimal number, which the record keeps as sign and magnitude
    SignMagnitudeHex,  // the sign-and-magnitude byte as two hexadecimal digits
};

// One setting on the wire: its plain value, its field of the record, its place in the payload and
// in the reply, and the values a chosen one is kept within (anything else becomes the fallback).
// The same bounds replace a value the unit reports that it cannot mean. The rows are in the order
// of the payload and of the reply; the legacy firmware has only the rows marked so, and its reply
// carries one placeholder field where the newer firmware has the run of rows it lacks.
struct SettingWire {
    SettingId id;
    int SettingValues::*value;
    std::uint8_t CDeviceParams::*byte = nullptr;  // the record's field: one of byte and word
    std::uint16_t CDeviceParams::*word = nullptr;
    std::size_t payloadOffset;
    PayloadForm form = PayloadForm::Byte;
    ReplyForm reply = ReplyForm::Decimal;
    bool bounded = false;
    int low = 0;
    int high = 0;
    int fallback = 0;
    bool legacyHasIt = true;
};

namespace setting_wire_rows {
using P = CDeviceParams;
using V = SettingValues;

// In payload and reply order. The alert and alarm settings came with the newer firmware.
inline constexpr SettingWire kSettingWires[] = {
    {.id = SettingId::CriticalAlert,
     .value = &V::criticalAlert,
     .byte = &P::m_bCriticalAlert,
     .payloadOffset = 20,
     .form = PayloadForm::Flag,
     .legacyHasIt = false},
    {.id = SettingId::RoadAlert,
     .value = &V::roadAlert,
     .byte = &P::m_nRoadAlert,
     .payloadOffset = 21,
     .bounded = true,
     .low = 0,
     .high = 3,
     .fallback = 2,
     .legacyHasIt = false},
    {.id = SettingId::AlarmHour,
     .value = &V::alarmHour,
     .byte = &P::m_nAlarmHour,
     .payloadOffset = 22,
     .bounded = true,
     .low = 0,
     .high = 23,
     .fallback = 6,
     .legacyHasIt = false},
    {.id = SettingId::AlarmMinute,
     .value = &V::alarmMinute,
     .byte = &P::m_nAlarmMinute,
     .payloadOffset = 23,
     .bounded = true,
     .low = 0,
     .high = 59,
     .fallback = 0,
     .legacyHasIt = false},
    {.id = SettingId::FunctionType, .value = &V::functionType, .byte = &P::m_nFunctionType, .payloadOffset = 24},
    {.id = SettingId::SpeedCompensation,
     .value = &V::speedCompensation,
     .byte = &P::m_nSpeedCompensation,
     .payloadOffset = 25,
     .form = PayloadForm::SignMagnitude,
     .reply = ReplyForm::SignedDecimal},
    {.id = SettingId::UtcOffset,
     .value = &V::utcOffsetHalfHours,
     .byte = &P::m_nUtcOffset,
     .payloadOffset = 26,
     .form = PayloadForm::SignMagnitude,
     .reply = ReplyForm::SignMagnitudeHex},
    {.id = SettingId::AmMode,
     .value = &V::amMode,
     .byte = &P::m_nAmMode,
     .payloadOffset = 27,
     .bounded = true,
     .low = 1,
     .high = 2,
     .fallback = 1},
    {.id = SettingId::AmSpeedLimit,
     .value = &V::amSpeedLimit,
     .word = &P::m_nAmSpeedLimit,
     .payloadOffset = 28,
     .form = PayloadForm::BigEndian16,
     .bounded = true,
     .low = 30,
     .high = 120,
     .fallback = 30},
    {.id = SettingId::CameraSpeedLimit,
     .value = &V::cameraSpeedLimit,
     .word = &P::m_nCameraSpeedLimit,
     .payloadOffset = 30,
     .form = PayloadForm::BigEndian16,
     .bounded = true,
     .low = 50,
     .high = 250,
     .fallback = 50},
};
}  // namespace setting_wire_rows

using setting_wire_rows::kSettingWires;

// One row per setting.
inline constexpr std::size_t kSettingCount = std::size(kSettingWires);

inline std::span<const SettingWire> SettingWires()
{
    return kSettingWires;
}

// The row of a setting; every id has one (the setting table test walks them).
constexpr const SettingWire& WireOf(SettingId id)
{
    for (const SettingWire& row : kSettingWires) {
        if (row.id == id) {
            return row;
        }
    }
    return kSettingWires[0];
}

// The bytes of the payload the identification code takes, its NUL included.
constexpr std::size_t kDeviceIdPayloadSlot = 20;
constexpr std::size_t kSettingsPayloadSize = 32;

// Sign and magnitude in one byte: bit 7 set for a negative value, bits 0-6 the magnitude.
std::uint8_t SignMagnitudeByte(int value);
// The reverse; 0x80 reads as 0.
int SignMagnitudeValue(std::uint8_t byte);

// A value kept within the row's bounds (a flag as 0 or 1).
int KeptValue(const SettingWire& row, int value);

// The record's field as a plain number.
int RecordValue(const SettingWire& row, const CDeviceParams& record);
void SetRecordValue(const SettingWire& row, int value, CDeviceParams& record);
// Copies the record's own bytes of the setting into the payload.
void PutRecordBytes(const SettingWire& row, const CDeviceParams& record, std::uint8_t* payload);
// Lays a chosen plain value, kept within bounds, into the payload.
void PutChosenValue(const SettingWire& row, int value, std::uint8_t* payload);
// The payload's bytes of the setting as a plain number.
int PayloadValue(const SettingWire& row, const std::uint8_t* payload);

// The parameter reply's setting fields, as the unit's own bytes (the low byte of each number, the
// low 16 bits of the speed limits); the settings the layout lacks keep the record's defaults.
CDeviceParams ReadReportedSettings(ReplyFields& fields, bool legacy);
// The record as the program takes it: each value outside what the unit can mean replaced.
CDeviceParams BoundedSettings(const CDeviceParams& reported, bool legacy);
// The reply field of a setting, as the unit writes it, for a plain value.
std::string ReplyFieldText(const SettingWire& row, int value);
// The placeholder field the legacy reply carries for the settings it lacks.
inline constexpr const char* kLegacyPlaceholderField = "0";
