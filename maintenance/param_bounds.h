#pragma once
#include "device/device_settings.h"

// What the parameter dialog offers and the command line takes: the values a write keeps (the
// link's own bounds, device/device_settings.h), and for the speed compensation and the UTC offset,
// which fit any value of their 7-bit magnitude, the ranges a user needs.
namespace param_bounds {
using namespace setting_values;

constexpr int kSpeedLimitStep = 10;  // the dialog's items; the unit keeps any value in between
constexpr int kSpeedCompensationMin = -20;
constexpr int kSpeedCompensationMax = 20;
constexpr int kUtcHoursMin = -12;
constexpr int kUtcHoursMax = 13;
}  // namespace param_bounds
