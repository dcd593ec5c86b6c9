#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_settings.h"

// A change of some of the unit's settings, as the command line names them; every setting left out
// keeps the value the unit reported.
struct ParamsChange {
    // The plain value (protocol/device_setting_wire.h) of each setting named, by its id.
    std::array<std::optional<int>, kSettingCount> values{};
    std::optional<std::string> deviceId;  // the unit's bytes, in its code page

    std::optional<int>& operator[](SettingId id) { return values[static_cast<std::size_t>(id)]; }
    const std::optional<int>& operator[](SettingId id) const { return values[static_cast<std::size_t>(id)]; }
    // Names a setting the old firmware does not have (road alert, alarm time, critical alert).
    bool NamesSettingTheLegacyFirmwareLacks() const;
};

void ApplyParamsChange(const ParamsChange& change, DeviceSettings& settings);

// The text forms of the settings the command line takes and prints. Each parser gives nothing for
// a text that is no such value or a value the unit would not keep (see param_bounds.h).

// "[+-]H[:30]" (also "H:00") from -12 to +13 hours, in half-hours.
// A whole decimal number with an optional sign, nothing before or after it.
std::optional<int> ParseInteger(std::string_view text);

std::optional<int> ParseUtcOffset(std::string_view text);
// "-8", "5:30", "-3:30", "-0:30".
std::string FormatUtcOffset(int halfHours);
// Why a typed identification code cannot go to the unit.
enum class DeviceIdProblem {
    None,
    NotInCodePage,  // a character the unit's code page lacks (or no valid UTF-8)
    ForbiddenCharacter,  // a control character, ",", "*" or "$", which would end a field of the unit's reply
    TooLong,  // 20 bytes or more in the code page: no room for its NUL in the unit's slot
};
// A typed (UTF-8) identification code as the unit keeps it: its bytes in the unit's code page, or
// the first problem found, in the order above.
struct DeviceIdBytes {
    std::string bytes;
    DeviceIdProblem problem = DeviceIdProblem::None;
};
DeviceIdBytes EncodeDeviceId(std::string_view text);
// The unit's bytes for a code without problems.
std::optional<std::string> ParseDeviceId(std::string_view text);
// "HH:MM", 00:00 to 23:59, as hour and minute.
std::optional<std::pair<int, int>> ParseAlarmTime(std::string_view text);
