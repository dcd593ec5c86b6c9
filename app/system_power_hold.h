#pragma once
#include <memory>

#include "run/power_hold.h"

// The Qt program's hold on the system during device work: logind's sleep and shutdown inhibitor
// over the system bus (power_hold_dbus.cpp), or, in a build without Qt's D-Bus module, none
// (power_hold_none.cpp). Without a system bus or logind the work goes on unprotected, with a line
// on stderr.
std::unique_ptr<SystemPowerHold> MakeSystemPowerHold();
