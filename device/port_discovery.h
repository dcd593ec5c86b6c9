#pragma once
#include <string>
#include <vector>

// The unit's ports found on this machine. error is empty when the scan completed; otherwise it
// holds the reason and ports holds what was found before the failure.
struct PortScan {
    std::vector<std::string> ports;
    std::string error;
};

// Lists the ports of every present serial device whose name begins with "AT32UC3" (compared over
// those 7 characters, case-sensitive), in natural order of the port name (ttyACM2 before
// ttyACM10, COM9 before COM10). The platform's backend decides where names come from
// (port_discovery_sysfs.cpp: the USB product string; port_discovery_setupapi.cpp: the port's
// friendly name or the USB device's bus-reported description).
PortScan ScanPorts();

// Whether a unit is present now: ScanPorts lists at least one port.
bool IsUsbSerialPresent();
