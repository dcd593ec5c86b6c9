/*
 * Converts each setting between its plain value, its record field, its bytes in the command 104
 * payload and its command 108 reply field, as the row's form, reply form and bounds direct.
 * ReadReportedSettings consumes one reply field per row in table order, and BoundedSettings then
 * replaces values the unit cannot mean. Writes bound a chosen value through KeptValue before
 * laying its bytes.
 */
#include "protocol/device_setting_wire.h"

#include <cstdio>
#include <cstdlib>

#include "protocol/sentence.h"

namespace {

void PutBigEndian16(int value, std::uint8_t* at)
{
    at[0] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Whether the layout has the setting, and whether a legacy reply's placeholder stands in its place.
bool LegacyPlaceholderAt(std::size_t index)
{
    // True only for the first row of a run the legacy firmware lacks. In the table the first four
    // rows form one run, so index 0 takes the one placeholder and indexes 1-3 skip nothing.
    return !kSettingWires[index].legacyHasIt && (index == 0 || kSettingWires[index - 1].legacyHasIt);
}

}  // namespace

std::uint8_t SignMagnitudeByte(int value)
{
    // Example: -3 gives 0x83, and 130 keeps only its low seven bits, giving 0x02.
    const int magnitude = std::abs(value) & 0x7F;
    return static_cast<std::uint8_t>(magnitude | (value < 0 ? 0x80 : 0));
}

int SignMagnitudeValue(std::uint8_t byte)
{
    const int magnitude = byte & 0x7F;
    // Example: 0x85 reads as -5.
    return (byte & 0x80) != 0 ? -magnitude : magnitude;
}

int KeptValue(const SettingWire& row, int value)
{
    if (row.form == PayloadForm::Flag) {
        return value != 0 ? 1 : 0;
    }
    // Example: a road alert of 7 lies outside 0-3 and becomes the fallback 2. Flags are not
    // bounded here, only reduced to 0 or 1.
    if (row.bounded && (value < row.low || value > row.high)) {
        return row.fallback;
    }
    return value;
}

int RecordValue(const SettingWire& row, const CDeviceParams& record)
{
    if (row.word != nullptr) {
        return record.*row.word;
    }
    const std::uint8_t byte = record.*row.byte;
    // Sign-and-magnitude bytes are decoded, so a UTC byte of 0x82 reads as -2 half-hours.
    return row.form == PayloadForm::SignMagnitude ? SignMagnitudeValue(byte) : int{byte};
}

void SetRecordValue(const SettingWire& row, int value, CDeviceParams& record)
{
    if (row.word != nullptr) {
        // Only the low 16 bits are kept, so 70000 is stored as 4464.
        record.*row.word = static_cast<std::uint16_t>(value & 0xFFFF);
    } else if (row.form == PayloadForm::SignMagnitude) {
        record.*row.byte = SignMagnitudeByte(value);
    } else {
        record.*row.byte = static_cast<std::uint8_t>(value & 0xFF);
    }
}

void PutRecordBytes(const SettingWire& row, const CDeviceParams& record, std::uint8_t* payload)
{
    if (row.word != nullptr) {
        // The record word is a host number; the payload takes it high byte first, so 250 goes as
        // 0x00 0xFA.
        PutBigEndian16(record.*row.word, payload + row.payloadOffset);
    } else {
        payload[row.payloadOffset] = record.*row.byte;
    }
}

void PutChosenValue(const SettingWire& row, int value, std::uint8_t* payload)
{
    // Unlike PutRecordBytes, the value is bounded first, so a chosen camera limit of 300 goes out
    // as 50, bytes 0x00 0x32.
    const int kept = KeptValue(row, value);
    switch (row.form) {
    case PayloadForm::Byte:
    case PayloadForm::Flag:
        payload[row.payloadOffset] = static_cast<std::uint8_t>(kept & 0xFF);
        break;
    case PayloadForm::SignMagnitude:
        payload[row.payloadOffset] = SignMagnitudeByte(kept);
        break;
    case PayloadForm::BigEndian16:
        PutBigEndian16(kept, payload + row.payloadOffset);
        break;
    }
}

int PayloadValue(const SettingWire& row, const std::uint8_t* payload)
{
    const std::uint8_t* at = payload + row.payloadOffset;
    switch (row.form) {
    case PayloadForm::SignMagnitude:
        return SignMagnitudeValue(at[0]);
    case PayloadForm::BigEndian16:
        return at[0] << 8 | at[1];
    case PayloadForm::Byte:
    case PayloadForm::Flag:
        break;
    }
    // Byte and Flag rows read the raw byte, so a flag byte of 2 reads as 2.
    return at[0];
}

CDeviceParams ReadReportedSettings(ReplyFields& fields, bool legacy)
{
    CDeviceParams record;
    for (std::size_t i = 0; i < std::size(kSettingWires); ++i) {
        const SettingWire& row = kSettingWires[i];
        if (legacy && !row.legacyHasIt) {
            // Only the first missing row of a run consumes the placeholder; every missing row
            // keeps the record's default.
            if (LegacyPlaceholderAt(i)) {
                fields.Skip();
            }
            continue;
        }
        switch (row.reply) {
        case ReplyForm::Decimal:
            // The low byte of the number, the low 16 bits for a 16-bit field.
            SetRecordValue(row, fields.Decimal(), record);
            break;
        case ReplyForm::SignedDecimal:
            // A plain signed number whose low byte the unit keeps as sign and magnitude.
            record.*row.byte = SignMagnitudeByte(static_cast<std::int8_t>(fields.Decimal() & 0xFF));
            break;
        case ReplyForm::SignMagnitudeHex:
            // The two hex digits already are the sign-and-magnitude byte, so it is stored without
            // conversion.
            record.*row.byte = static_cast<std::uint8_t>(fields.Hex() & 0xFF);
            break;
        }
    }
    return record;
}

CDeviceParams BoundedSettings(const CDeviceParams& reported, bool legacy)
{
    CDeviceParams record = reported;
    for (const SettingWire& row : kSettingWires) {
        if (legacy && !row.legacyHasIt) {
            continue;
        }
        // Only bounded and flag rows change: a flag byte of 2 becomes 1, while UTC offset and
        // speed compensation stay as reported.
        if (row.bounded || row.form == PayloadForm::Flag) {
            SetRecordValue(row, KeptValue(row, RecordValue(row, reported)), record);
        }
    }
    return record;
}

std::string ReplyFieldText(const SettingWire& row, int value)
{
    if (row.reply == ReplyForm::SignMagnitudeHex) {
        char digits[4];
        // Two hex digits and the NUL fit the 4-byte buffer; -1 half-hour prints as "81".
        std::snprintf(digits, sizeof digits, "%02X", SignMagnitudeByte(value));
        return digits;
    }
    return std::to_string(value);
}
