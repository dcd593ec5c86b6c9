#pragma once
#include <cstdint>
#include <string>

// The unit's settings as plain numbers, the way a write hands them over: the UTC offset in signed
// half-hours and the speed compensation as a signed number. The link bounds each value and lays
// them out in the unit's 32-byte wire order.
struct DeviceSettings {
    int utcOffsetHalfHours = 0;
    int amMode = 1;
    int amSpeedLimit = 30;
    int cameraSpeedLimit = 50;
    std::string deviceId;
    int functionType = 1;
    int speedCompensation = 0;
    int roadAlert = 3;
    int alarmHour = 6;
    int alarmMinute = 0;
    int criticalAlert = 0;
};

constexpr int kDeviceSettingsPayloadSize = 32;

// Bounds every setting and lays them out in the unit's wire order. Under the legacy firmware the
// four alert and alarm bytes go out as 0.
void EncodeDeviceSettings(const DeviceSettings& settings, bool legacyFormat,
                          std::uint8_t (&payload)[kDeviceSettingsPayloadSize]);

// Sign and magnitude in one byte: bit 7 set for a negative value, bits 0-6 the magnitude.
std::uint8_t SignMagnitudeByte(int value);
