#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The unit's ports found on this machine. error is empty when the scan completed; otherwise it
// holds the reason and ports holds what was found before the failure.
struct PortScan {
    std::vector<std::string> ports;
    std::string error;
};

// Lists the tty names (ttyACM0, ...) whose USB device's product string begins with "AT32UC3",
// in natural order of the name (ttyACM2 before ttyACM10). The tree under sysfsRoot is read the way
// the kernel lays out /sys; a missing class/tty folder means no ports, not an error.
PortScan ScanPorts(const std::filesystem::path& sysfsRoot);
PortScan ScanPorts();

// True while a scan lists at least one port of the unit.
bool IsUsbSerialPresent(const std::filesystem::path& sysfsRoot);
bool IsUsbSerialPresent();

// $VEK_SYSFS_ROOT when set (tests and demos point it at a fixture tree), else "/sys".
std::filesystem::path SysfsRoot();
