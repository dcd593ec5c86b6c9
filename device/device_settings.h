#pragma once
#include <cstdint>
#include <string>

// The eleven settings as the parameter page hands them to the unit: the UTC offset in whole
// hours and the speed compensation as plain signed numbers.
struct DeviceParamsInput {
    int utcOffsetHours = 0;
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

constexpr int kDeviceParamsPayloadSize = 32;

// Bounds every setting and lays them out in the unit's 32-byte wire order. Under the legacy
// firmware the four alert and alarm bytes go out as 0.
void EncodeDeviceParams(const DeviceParamsInput& input, bool legacyFormat,
                        std::uint8_t (&payload)[kDeviceParamsPayloadSize]);

// Sign and magnitude in one byte: bit 7 set for a negative value, bits 0-6 the magnitude.
std::uint8_t SignMagnitudeByte(int value);
