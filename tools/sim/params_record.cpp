#include "tools/sim/params_record.h"

#include <algorithm>

namespace vsim {
namespace {

constexpr std::size_t kDeviceIdBytes = 20;
constexpr std::size_t kCriticalAlert = 20;
constexpr std::size_t kRoadAlert = 21;
constexpr std::size_t kAlarmHour = 22;
constexpr std::size_t kAlarmMinute = 23;
constexpr std::size_t kFunctionType = 24;
constexpr std::size_t kSpeedCompensation = 25;
constexpr std::size_t kUtcOffset = 26;
constexpr std::size_t kAmMode = 27;
constexpr std::size_t kAmSpeedLimit = 28;
constexpr std::size_t kCameraSpeedLimit = 30;

// Bit 7 the sign, bits 0-6 the magnitude.
int FromSignMagnitude(std::uint8_t byte)
{
    const int magnitude = byte & 0x7F;
    return (byte & 0x80) != 0 ? -magnitude : magnitude;
}

int BigEndian16(const ParamsPayload& payload, std::size_t at)
{
    return payload[at] << 8 | payload[at + 1];
}

}  // namespace

void ApplyParamsPayload(const ParamsPayload& payload, bool legacy, SimConfig& config)
{
    // The code is kept as written, also an empty one: the PC sends the code it read, or none.
    const auto idEnd = std::find(payload.begin(), payload.begin() + kDeviceIdBytes, 0);
    config.deviceId.assign(payload.begin(), idEnd);
    SimParams& p = config.params;
    if (!legacy) {
        p.criticalAlert = payload[kCriticalAlert];
        p.roadAlert = payload[kRoadAlert];
        p.alarmHour = payload[kAlarmHour];
        p.alarmMinute = payload[kAlarmMinute];
    }
    p.functionType = payload[kFunctionType];
    p.speedCompensation = FromSignMagnitude(payload[kSpeedCompensation]);
    p.utcOffsetHalfHours = FromSignMagnitude(payload[kUtcOffset]);
    p.amMode = payload[kAmMode];
    p.amSpeedLimit = BigEndian16(payload, kAmSpeedLimit);
    p.cameraSpeedLimit = BigEndian16(payload, kCameraSpeedLimit);
}

}  // namespace vsim
