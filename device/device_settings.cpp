#include "device/device_settings.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kDeviceIdSlot = 20;

int InRangeOr(int value, int low, int high, int fallback)
{
    return value >= low && value <= high ? value : fallback;
}

}  // namespace

std::uint8_t SignMagnitudeByte(int value)
{
    const int magnitude = std::abs(value) & 0x7F;
    return static_cast<std::uint8_t>(magnitude | (value < 0 ? 0x80 : 0));
}

void EncodeDeviceSettings(const DeviceSettings& input, bool legacyFormat,
                          std::uint8_t (&payload)[kDeviceSettingsPayloadSize])
{
    std::memset(payload, 0, sizeof payload);

    // A code that does not fit its slot with its NUL is not sent at all.
    if (input.deviceId.size() < kDeviceIdSlot) {
        std::memcpy(payload, input.deviceId.data(), input.deviceId.size());
    }
    if (!legacyFormat) {
        payload[20] = input.criticalAlert != 0 ? 1 : 0;
        payload[21] = static_cast<std::uint8_t>(InRangeOr(input.roadAlert, 0, 3, 2));
        payload[22] = static_cast<std::uint8_t>(InRangeOr(input.alarmHour, 0, 23, 6));
        payload[23] = static_cast<std::uint8_t>(InRangeOr(input.alarmMinute, 0, 59, 0));
    }
    payload[24] = static_cast<std::uint8_t>(input.functionType);
    payload[25] = SignMagnitudeByte(input.speedCompensation);
    payload[26] = SignMagnitudeByte(input.utcOffsetHalfHours);
    payload[27] = static_cast<std::uint8_t>(InRangeOr(input.amMode, 1, 2, 1));
    const int amLimit = InRangeOr(input.amSpeedLimit, 30, 120, 30);
    const int cameraLimit = InRangeOr(input.cameraSpeedLimit, 50, 250, 50);
    payload[28] = static_cast<std::uint8_t>(amLimit >> 8);
    payload[29] = static_cast<std::uint8_t>(amLimit & 0xFF);
    payload[30] = static_cast<std::uint8_t>(cameraLimit >> 8);
    payload[31] = static_cast<std::uint8_t>(cameraLimit & 0xFF);
}
