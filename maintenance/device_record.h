#pragma once
#include <cstdint>
#include <string>

#include "device/device_settings.h"
#include "protocol/device_params.h"

// The unit keeps its UTC offset (in half-hours) and its speed compensation as one byte each: bit 7
// set for a negative value, bits 0-6 the magnitude. 0x80 reads as 0.
int SignMagnitudeValue(std::uint8_t byte);

// The record as the unit reported it (command 108 item 3) with the identification code it reported
// (item 2), as the plain values a write takes: written back unchanged, it leaves every setting as
// it is.
DeviceSettings SettingsFromRecord(const CDeviceParams& record, const std::string& deviceId);
