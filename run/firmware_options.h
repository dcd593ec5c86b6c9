#pragma once
#include <string>

// Transfer options that follow from the unit's main firmware version text.
struct FirmwareOptions {
    bool legacy = false;  // "1.0.0.3": the old parameter and date formats
    bool smallPackets = true;  // 8192-byte frames instead of 11264
    bool indexFile = false;  // Index.bin is sent in place of FF01.bin
    bool regionQuery = false;  // the unit is asked for its database region
};

constexpr const char* kLegacyFirmware = "1.0.0.3";

// The second dot-separated number decides: below 2 small packets, 3 or more Index.bin, 4 or more
// the region query. Without a second number the defaults stay.
FirmwareOptions FirmwareOptionsFor(const std::string& version);
