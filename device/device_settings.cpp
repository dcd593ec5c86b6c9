#include "device/device_settings.h"

#include <cstdlib>
#include <cstring>

namespace sv = setting_values;

namespace {

constexpr std::size_t kDeviceIdSlot = 20;

// How a setting is laid into the payload.
enum class Form {
    Byte,  // the value's low byte
    Flag,  // 1 for any value but 0
    SignMagnitude,  // bit 7 the sign, bits 0-6 the magnitude
    BigEndian16,  // two bytes, high first
};

// One setting: its field in the plain settings and in the unit's record, where it goes in the
// payload and how, the values a chosen one is kept within (anything else becomes the fallback), and
// whether the old firmware has it. The speed limits are the record's 16-bit fields.
struct SettingRow {
    int DeviceSettings::*value;
    std::uint8_t CDeviceParams::*byte;
    std::uint16_t CDeviceParams::*word;
    std::size_t offset;
    Form form;
    int low;
    int high;
    int fallback;
    bool legacyHasIt;
};

constexpr int kAnyLow = -0x7FFFFFFF;
constexpr int kAnyHigh = 0x7FFFFFFF;

using P = CDeviceParams;
using S = DeviceSettings;

const SettingRow kRows[] = {
    {&S::criticalAlert, &P::m_bCriticalAlert, nullptr, 20, Form::Flag, kAnyLow, kAnyHigh, 0, false},
    {&S::roadAlert, &P::m_nRoadAlert, nullptr, 21, Form::Byte, 0, sv::kRoadAlertMax, sv::kRoadAlertFallback, false},
    {&S::alarmHour, &P::m_nAlarmHour, nullptr, 22, Form::Byte, 0, sv::kAlarmHourMax, sv::kAlarmHourFallback, false},
    {&S::alarmMinute, &P::m_nAlarmMinute, nullptr, 23, Form::Byte, 0, sv::kAlarmMinuteMax, 0, false},
    {&S::functionType, &P::m_nFunctionType, nullptr, 24, Form::Byte, kAnyLow, kAnyHigh, 0, true},
    {&S::speedCompensation, &P::m_nSpeedCompensation, nullptr, 25, Form::SignMagnitude, kAnyLow, kAnyHigh, 0, true},
    {&S::utcOffsetHalfHours, &P::m_nUtcOffset, nullptr, 26, Form::SignMagnitude, kAnyLow, kAnyHigh, 0, true},
    {&S::amMode, &P::m_nAmMode, nullptr, 27, Form::Byte, sv::kAmModeHighSpeed, sv::kAmModeCity, sv::kAmModeHighSpeed,
     true},
    {&S::amSpeedLimit, nullptr, &P::m_nAmSpeedLimit, 28, Form::BigEndian16, sv::kAmSpeedLimitMin, sv::kAmSpeedLimitMax,
     sv::kAmSpeedLimitMin, true},
    {&S::cameraSpeedLimit, nullptr, &P::m_nCameraSpeedLimit, 30, Form::BigEndian16, sv::kCameraSpeedLimitMin,
     sv::kCameraSpeedLimitMax, sv::kCameraSpeedLimitMin, true},
};

void PutBigEndian16(int value, std::uint8_t* at)
{
    at[0] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// The setting's value as the record holds it, as a plain number.
int ReportedValue(const SettingRow& row, const CDeviceParams& record)
{
    if (row.word != nullptr) {
        return record.*row.word;
    }
    const std::uint8_t byte = record.*row.byte;
    return row.form == Form::SignMagnitude ? SignMagnitudeValue(byte) : int{byte};
}

void PutReported(const SettingRow& row, const CDeviceParams& record, std::uint8_t* payload)
{
    if (row.word != nullptr) {
        PutBigEndian16(record.*row.word, payload + row.offset);
    } else {
        payload[row.offset] = record.*row.byte;
    }
}

void PutChosen(const SettingRow& row, int value, std::uint8_t* payload)
{
    const int kept = value >= row.low && value <= row.high ? value : row.fallback;
    switch (row.form) {
    case Form::Byte:
        payload[row.offset] = static_cast<std::uint8_t>(kept & 0xFF);
        break;
    case Form::Flag:
        payload[row.offset] = kept != 0 ? 1 : 0;
        break;
    case Form::SignMagnitude:
        payload[row.offset] = SignMagnitudeByte(kept);
        break;
    case Form::BigEndian16:
        PutBigEndian16(kept, payload + row.offset);
        break;
    }
}

}  // namespace

std::uint8_t SignMagnitudeByte(int value)
{
    const int magnitude = std::abs(value) & 0x7F;
    return static_cast<std::uint8_t>(magnitude | (value < 0 ? 0x80 : 0));
}

int SignMagnitudeValue(std::uint8_t byte)
{
    const int magnitude = byte & 0x7F;
    return (byte & 0x80) != 0 ? -magnitude : magnitude;
}

DeviceSettings SettingsFromRecord(const CDeviceParams& record, const std::string& deviceId)
{
    DeviceSettings settings;
    for (const SettingRow& row : kRows) {
        settings.*row.value = ReportedValue(row, record);
    }
    settings.deviceId = deviceId;
    settings.reported = record;
    return settings;
}

void EncodeDeviceSettings(const DeviceSettings& input, bool legacyFormat,
                          std::uint8_t (&payload)[kDeviceSettingsPayloadSize])
{
    std::memset(payload, 0, sizeof payload);

    // A code that does not fit its slot with its NUL is not sent at all.
    if (input.deviceId.size() < kDeviceIdSlot) {
        std::memcpy(payload, input.deviceId.data(), input.deviceId.size());
    }
    for (const SettingRow& row : kRows) {
        if (legacyFormat && !row.legacyHasIt) {
            continue;  // the old firmware has no such setting: 0 goes out
        }
        const int value = input.*row.value;
        if (input.reported && value == ReportedValue(row, *input.reported)) {
            PutReported(row, *input.reported, payload);
        } else {
            PutChosen(row, value, payload);
        }
    }
}
