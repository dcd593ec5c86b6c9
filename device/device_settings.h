#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/device_params.h"

// The values of the unit's settings that a parameter write keeps, and the values with a name. A
// chosen value outside these bounds is replaced before it reaches the unit (the replacement is the
// fallback); the dialog offers nothing beyond them and the command line refuses it.
namespace setting_values {
constexpr int kAmSpeedLimitMin = 30;
constexpr int kAmSpeedLimitMax = 120;
constexpr int kCameraSpeedLimitMin = 50;
constexpr int kCameraSpeedLimitMax = 250;
constexpr int kRoadAlertMax = 3;
constexpr int kRoadAlertFallback = 2;
constexpr int kAlarmHourMax = 23;
constexpr int kAlarmHourFallback = 6;
constexpr int kAlarmMinuteMax = 59;
// The identification code goes with its NUL into a 20-byte slot.
constexpr int kDeviceIdMaxBytes = 19;

constexpr int kAmModeHighSpeed = 1;
constexpr int kAmModeCity = 2;
constexpr int kFunctionFull = 1;
constexpr int kFunctionMain = 2;
constexpr int kFunctionSimple = 3;
constexpr int kRoadAlertDisable = 1;
constexpr int kRoadAlert150 = 2;
constexpr int kRoadAlertHalfDistance = 3;
// A camera limit the unit reports when its speed-camera alert is switched off.
constexpr int kCameraSpeedLimitDisabled = 255;
}  // namespace setting_values

// The unit's settings as plain numbers, the way a write hands them over: the UTC offset in signed
// half-hours and the speed compensation as a signed number. The link bounds each value and lays
// them out in the unit's 32-byte wire order.
struct DeviceSettings {
    int utcOffsetHalfHours = 0;
    int amMode = 1;
    int amSpeedLimit = 30;
    int cameraSpeedLimit = 50;
    std::string deviceId;  // the unit's own bytes, in its code page
    int functionType = 1;
    int speedCompensation = 0;
    int roadAlert = 3;
    int alarmHour = 6;
    int alarmMinute = 0;
    int criticalAlert = 0;
    // The unit's own record these settings were read from, when they were: every setting that
    // still holds the value the unit reported goes back as the unit's own bytes, whatever its
    // bounds, so that a write changes only what was chosen.
    std::optional<CDeviceParams> reported;
};

constexpr int kDeviceSettingsPayloadSize = 32;

// The record as the unit reported it (command 108 item 3, the unit's own bytes) with the
// identification code it reported (item 2, its own bytes), as the plain values a write takes:
// written back unchanged, it leaves every setting as it is.
DeviceSettings SettingsFromRecord(const CDeviceParams& record, const std::string& deviceId);

// Bounds every chosen setting and lays them out in the unit's wire order. Under the legacy firmware
// the four alert and alarm bytes go out as 0.
void EncodeDeviceSettings(const DeviceSettings& settings, bool legacyFormat,
                          std::uint8_t (&payload)[kDeviceSettingsPayloadSize]);

// Sign and magnitude in one byte: bit 7 set for a negative value, bits 0-6 the magnitude.
std::uint8_t SignMagnitudeByte(int value);
// The reverse; 0x80 reads as 0.
int SignMagnitudeValue(std::uint8_t byte);
