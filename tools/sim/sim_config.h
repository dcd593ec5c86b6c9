#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/device_setting_wire.h"

namespace vsim {

// One entry of the unit's file table as command 995 lists it.
struct SimFileEntry {
    std::uint16_t id = 0;
    int value = 0;
    bool operator==(const SimFileEntry&) const = default;
};

// The unit's settings as command 108 item 3 reports them and command 104 writes them, as plain
// numbers (the UTC offset in signed half-hours, the compensation signed), in wire order; each
// setting's wire row (protocol/device_setting_wire.h) says how it travels.
using SimParams = SettingValues;

// Everything the simulated unit reports about itself. Commands 104, 109, 113, 996, 997 and 999
// change params, deviceId, linkState, poiCount and files while the unit runs.
struct SimConfig {
    std::string mainFirmware = "1.4.0.2";
    std::string secondFirmware = "2.0.1";
    std::string deviceId = "VK5A0012345";
    SimParams params{0, 3, 6, 0, 1, 0, 16, 1, 60, 100};
    int poiCount = 0;
    int dbIssue = 42;
    int dbYear = 2023;
    int dbMonth = 12;
    int dbDay = 1;
    std::string region = "TW";  // as the unit holds it; sent with its two characters swapped
    bool legacy = false;  // old reply forms even when the firmware is not "1.0.0.3"
    std::vector<SimFileEntry> files;
    int linkState = 0;
    std::chrono::milliseconds replyDelay{0};  // before every reply
    std::chrono::milliseconds formatDelay{0};  // command 997: the unit erases its flash
    std::string flashDir;  // where received files land as "%04X.bin"; empty: memory only
};

// The firmware that answers in the old reply forms.
inline constexpr const char* kLegacyFirmware = "1.0.0.3";

inline bool UsesLegacyForm(const SimConfig& config)
{
    return config.legacy || config.mainFirmware == kLegacyFirmware;
}

}  // namespace vsim
