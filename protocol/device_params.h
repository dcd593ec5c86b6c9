#pragma once
#include <cstdint>

// The unit's 32-byte parameter record as command 108 (item 3) reports it: every field holds the
// unit's own bytes, the UTC offset and the speed compensation in sign and magnitude. How each
// setting is read from the reply, bounded and laid into the payload of command 104 is its row in
// protocol/device_setting_wire.cpp; a write takes plain values (device/device_settings.h).
class CDeviceParams {
public:
    static constexpr int kDeviceIdSize = 20;

    // The values the unit is assumed to have until its record has been read.
    CDeviceParams() = default;
    // Every field 0 and the identification code empty.
    static CDeviceParams Cleared();

    // Copies every field; the identification code only up to its NUL (at most 19 characters, so
    // the copy is always terminated), the rest of the slot cleared.
    CDeviceParams(const CDeviceParams& other);
    CDeviceParams& operator=(const CDeviceParams& other);

    std::uint8_t m_nUtcOffset = 0;
    std::uint8_t m_nAmMode = 1;
    std::uint8_t m_nFunctionType = 1;
    std::uint8_t m_nSpeedCompensation = 0;
    std::uint16_t m_nAmSpeedLimit = 0;
    std::uint16_t m_nCameraSpeedLimit = 0;
    char m_szDeviceId[kDeviceIdSize] = {};
    std::uint8_t m_nRoadAlert = 3;
    std::uint8_t m_nAlarmHour = 6;
    std::uint8_t m_nAlarmMinute = 0;
    std::uint8_t m_bCriticalAlert = 0;
};

static_assert(sizeof(CDeviceParams) == 32, "the parameter record is 32 bytes");
