#pragma once
#include "maintenance/device_setting_table.h"

// The bounds of the text forms the command line parses outside the setting table's own options (the
// alarm time, the identification code, the UTC offset), for maintenance/params_change.cpp. Each
// comes from its setting's row: what a write keeps from the wire row (protocol/
// device_setting_wire.h), what a user is offered from the row in maintenance/device_setting_table.h.
namespace param_bounds {
constexpr int kAlarmHourMax = WireOf(SettingId::AlarmHour).high;
constexpr int kAlarmMinuteMax = WireOf(SettingId::AlarmMinute).high;
// The identification code goes with its NUL into its slot of the payload.
constexpr int kDeviceIdMaxBytes = static_cast<int>(kDeviceIdPayloadSlot) - 1;

constexpr int kUtcHoursMin = RowOf(SettingId::UtcOffset).first;
constexpr int kUtcHoursMax = RowOf(SettingId::UtcOffset).last;
}  // namespace param_bounds
