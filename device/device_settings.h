#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/device_params.h"
#include "protocol/device_setting_wire.h"

// The unit's settings as plain numbers, the way a write hands them over (protocol/
// device_setting_wire.h), with the identification code. The link bounds each value by its row and
// lays them out in the unit's 32-byte wire order.
struct DeviceSettings : SettingValues {
    std::string deviceId;  // the unit's own bytes, in its code page
    // The unit's own record these settings were read from, when they were: every setting that
    // still holds the value the unit reported goes back as the unit's own bytes, whatever its
    // bounds, so that a write changes only what was chosen.
    std::optional<CDeviceParams> reported;
};

constexpr int kDeviceSettingsPayloadSize = static_cast<int>(kSettingsPayloadSize);

// The record as the unit reported it (command 108 item 3, the unit's own bytes) with the
// identification code it reported (item 2, its own bytes), as the plain values a write takes:
// written back unchanged, it leaves every setting as it is.
DeviceSettings SettingsFromRecord(const CDeviceParams& record, const std::string& deviceId);

// Bounds every chosen setting and lays them out in the unit's wire order. Under the legacy firmware
// the four alert and alarm bytes go out as 0.
void EncodeDeviceSettings(const DeviceSettings& settings, bool legacyFormat,
                          std::uint8_t (&payload)[kDeviceSettingsPayloadSize]);
