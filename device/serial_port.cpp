/*
 * Gives each port error a short English text for logs, and reads the number a port name ends in,
 * which the platform backends and the command line share.
 */
#include "device/serial_port.h"

#include <cctype>
#include <climits>

const char* DescribeSerialError(SerialError error)
{
    switch (error) {
    case SerialError::None:
        return "no error";
    case SerialError::NotFound:
        return "no such serial port";
    case SerialError::PermissionDenied:
        return "permission denied";
    case SerialError::Busy:
        return "port in use by another program";
    case SerialError::Unplugged:
        return "the unit was unplugged";
    case SerialError::TimedOut:
        return "timed out";
    case SerialError::Io:
        return "serial I/O error";
    case SerialError::NotOpen:
        return "port not open";
    }
    return "unknown serial error";
}

int PortNumberOf(const std::string& name)
{
    // Walks back over the trailing digits: for "ttyACM12" start stops after 'M', and the loop
    // below builds 1, then 12.
    std::size_t start = name.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1])) != 0) {
        --start;
    }
    if (start == name.size()) {
        return -1;
    }
    long long number = 0;
    for (std::size_t i = start; i < name.size(); ++i) {
        number = number * 10 + (name[i] - '0');
        // Checked after each digit, so an overlong run of digits yields -1 instead of overflowing
        // int.
        if (number > INT_MAX) {
            return -1;
        }
    }
    return static_cast<int>(number);
}
