/*
 * Turns the unit's parameter record into the plain settings a write takes. The two sign-magnitude
 * bytes are decoded, and every other field is copied as it stands.
 */
#include "maintenance/device_record.h"

int SignMagnitudeValue(std::uint8_t byte)
{
    const int magnitude = byte & 0x7F;
    // Example: 0x85 is magnitude 5 with bit 7 set, so -5; 0x05 gives 5; 0x80 gives -0, which is 0.
    return (byte & 0x80) != 0 ? -magnitude : magnitude;
}

DeviceSettings SettingsFromRecord(const CDeviceParams& record, const std::string& deviceId)
{
    DeviceSettings settings;
    settings.utcOffsetHalfHours = SignMagnitudeValue(record.m_nUtcOffset);
    settings.amMode = record.m_nAmMode;
    settings.amSpeedLimit = record.m_nAmSpeedLimit;
    settings.cameraSpeedLimit = record.m_nCameraSpeedLimit;
    settings.deviceId = deviceId;
    settings.functionType = record.m_nFunctionType;
    settings.speedCompensation = SignMagnitudeValue(record.m_nSpeedCompensation);
    settings.roadAlert = record.m_nRoadAlert;
    settings.alarmHour = record.m_nAlarmHour;
    settings.alarmMinute = record.m_nAlarmMinute;
    settings.criticalAlert = record.m_bCriticalAlert;
    return settings;
}
