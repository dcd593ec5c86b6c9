#include "protocol/device_params.h"

#include <cstring>

CDeviceParams CDeviceParams::Cleared()
{
    CDeviceParams params;
    params.m_nAmMode = 0;
    params.m_nFunctionType = 0;
    params.m_nRoadAlert = 0;
    params.m_nAlarmHour = 0;
    return params;
}

CDeviceParams::CDeviceParams(const CDeviceParams& other)
{
    *this = other;
}

CDeviceParams& CDeviceParams::operator=(const CDeviceParams& other)
{
    if (this == &other) {
        return *this;
    }
    m_nUtcOffset = other.m_nUtcOffset;
    m_nAmMode = other.m_nAmMode;
    m_nFunctionType = other.m_nFunctionType;
    m_nSpeedCompensation = other.m_nSpeedCompensation;
    m_nAmSpeedLimit = other.m_nAmSpeedLimit;
    m_nCameraSpeedLimit = other.m_nCameraSpeedLimit;
    // A slot that is full to the last byte has no NUL; never read past it.
    std::memset(m_szDeviceId, 0, sizeof(m_szDeviceId));
    const void* end = std::memchr(other.m_szDeviceId, '\0', sizeof(other.m_szDeviceId));
    const std::size_t length = end != nullptr
        ? static_cast<std::size_t>(static_cast<const char*>(end) - other.m_szDeviceId)
        : sizeof(m_szDeviceId) - 1;
    std::memcpy(m_szDeviceId, other.m_szDeviceId, length);
    m_nRoadAlert = other.m_nRoadAlert;
    m_nAlarmHour = other.m_nAlarmHour;
    m_nAlarmMinute = other.m_nAlarmMinute;
    m_bCriticalAlert = other.m_bCriticalAlert;
    return *this;
}
