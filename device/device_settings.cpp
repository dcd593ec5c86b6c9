#include "device/device_settings.h"

#include <cstring>

DeviceSettings SettingsFromRecord(const CDeviceParams& record, const std::string& deviceId)
{
    DeviceSettings settings;
    for (const SettingWire& row : SettingWires()) {
        settings.*row.value = RecordValue(row, record);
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
    if (input.deviceId.size() < kDeviceIdPayloadSlot) {
        std::memcpy(payload, input.deviceId.data(), input.deviceId.size());
    }
    for (const SettingWire& row : SettingWires()) {
        if (legacyFormat && !row.legacyHasIt) {
            continue;  // the old firmware has no such setting: 0 goes out
        }
        const int value = input.*row.value;
        if (input.reported && value == RecordValue(row, *input.reported)) {
            PutRecordBytes(row, *input.reported, payload);
        } else {
            PutChosenValue(row, value, payload);
        }
    }
}
