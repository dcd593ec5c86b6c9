#pragma once
#include <filesystem>

#include "device/port_discovery.h"

// Discovery over a sysfs tree: every class/tty/NAME whose nearest USB device reports a product
// string beginning with "AT32UC3". The tree under sysfsRoot is read the way the kernel lays out
// /sys; a missing class/tty folder means no ports, not an error. The unit counts as present while
// a scan lists at least one of its ports.
PortScan ScanPorts(const std::filesystem::path& sysfsRoot);
bool IsUsbSerialPresent(const std::filesystem::path& sysfsRoot);

// $VEK_SYSFS_ROOT when set (tests and demos point it at a fixture tree), else "/sys".
std::filesystem::path SysfsRoot();
