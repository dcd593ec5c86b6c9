#pragma once
#include "maintenance/device_setting_table.h"

// The bounds and named values of the settings by name, for the parsers of the command line's text
// forms (maintenance/params_change.cpp). Each comes from its setting's row: what a write keeps from
// the wire row (protocol/device_setting_wire.h), what a user is offered and the values with a name
// from the row in maintenance/device_setting_table.h.
namespace param_bounds {
constexpr int kAmSpeedLimitMin = WireOf(SettingId::AmSpeedLimit).low;
constexpr int kAmSpeedLimitMax = WireOf(SettingId::AmSpeedLimit).high;
constexpr int kCameraSpeedLimitMin = WireOf(SettingId::CameraSpeedLimit).low;
constexpr int kCameraSpeedLimitMax = WireOf(SettingId::CameraSpeedLimit).high;
constexpr int kAlarmHourMax = WireOf(SettingId::AlarmHour).high;
constexpr int kAlarmMinuteMax = WireOf(SettingId::AlarmMinute).high;
// The identification code goes with its NUL into its slot of the payload.
constexpr int kDeviceIdMaxBytes = static_cast<int>(kDeviceIdPayloadSlot) - 1;

constexpr int kAmModeHighSpeed = setting_rows::kAmModes[0].value;
constexpr int kAmModeCity = setting_rows::kAmModes[1].value;
constexpr int kFunctionFull = setting_rows::kFunctionTypes[0].value;
constexpr int kFunctionMain = setting_rows::kFunctionTypes[1].value;
constexpr int kFunctionSimple = setting_rows::kFunctionTypes[2].value;
constexpr int kRoadAlertDisable = setting_rows::kRoadAlerts[0].value;
constexpr int kRoadAlert150 = setting_rows::kRoadAlerts[1].value;
constexpr int kRoadAlertHalfDistance = setting_rows::kRoadAlerts[2].value;
constexpr int kCameraSpeedLimitDisabled = *RowOf(SettingId::CameraSpeedLimit).offValue;

constexpr int kSpeedLimitStep = setting_rows::kSpeedLimitStep;
constexpr int kSpeedCompensationMin = RowOf(SettingId::SpeedCompensation).first;
constexpr int kSpeedCompensationMax = RowOf(SettingId::SpeedCompensation).last;
constexpr int kUtcHoursMin = RowOf(SettingId::UtcOffset).first;
constexpr int kUtcHoursMax = RowOf(SettingId::UtcOffset).last;
}  // namespace param_bounds
