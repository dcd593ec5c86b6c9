#pragma once

// The values a parameter write keeps. The link's encoder (device/device_settings.cpp) replaces
// anything outside these bounds before it reaches the unit, so the dialog offers nothing beyond
// them and the command line refuses it; speed compensation and the UTC offset fit any value of
// their 7-bit magnitude, and are offered over the ranges a user needs.
namespace param_bounds {
constexpr int kAmSpeedLimitMin = 30;
constexpr int kAmSpeedLimitMax = 120;
constexpr int kCameraSpeedLimitMin = 50;
constexpr int kCameraSpeedLimitMax = 250;
constexpr int kSpeedLimitStep = 10;  // the dialog's items; the unit keeps any value in between
constexpr int kSpeedCompensationMin = -20;
constexpr int kSpeedCompensationMax = 20;
constexpr int kUtcHoursMin = -12;
constexpr int kUtcHoursMax = 13;
constexpr int kAlarmHourMax = 23;
constexpr int kAlarmMinuteMax = 59;
// The identification code goes with its NUL into a 20-byte slot.
constexpr int kDeviceIdMaxBytes = 19;

// The AM mode, function type and road alert values the dialog names.
constexpr int kAmModeHighSpeed = 1;
constexpr int kAmModeCity = 2;
constexpr int kFunctionFull = 1;
constexpr int kFunctionMain = 2;
constexpr int kFunctionSimple = 3;
constexpr int kRoadAlertDisable = 1;
constexpr int kRoadAlert150 = 2;
constexpr int kRoadAlertHalfDistance = 3;
}  // namespace param_bounds
