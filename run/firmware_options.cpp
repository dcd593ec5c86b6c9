#include "run/firmware_options.h"

#include <cstdlib>

FirmwareOptions FirmwareOptionsFor(const std::string& version)
{
    FirmwareOptions options;
    options.legacy = version == kLegacyFirmware;
    const std::size_t dot = version.find('.');
    if (dot == std::string::npos) {
        return options;
    }
    const long second = std::strtol(version.c_str() + dot + 1, nullptr, 10);
    options.smallPackets = second < 2;
    options.indexFile = second >= 3;
    options.regionQuery = second >= 4;
    return options;
}
