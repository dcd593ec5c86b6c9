#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vsim {

// One entry of the unit's file table as command 995 lists it.
struct SimFileEntry {
    std::uint16_t id = 0;
    int value = 0;
    bool operator==(const SimFileEntry&) const = default;
};

// The unit's settings as command 108 item 3 reports them and command 104 writes them.
struct SimParams {
    int criticalAlert = 0;
    int roadAlert = 3;
    int alarmHour = 6;
    int alarmMinute = 0;
    int functionType = 1;
    int speedCompensation = 0;  // signed km/h, sent as a signed decimal
    int utcOffsetHalfHours = 16;  // signed; sent as one sign-and-magnitude byte in hex
    int amMode = 1;
    int amSpeedLimit = 60;
    int cameraSpeedLimit = 100;
};

// Everything the simulated unit reports about itself. Commands 104, 109, 113, 996, 997 and 999
// change params, deviceId, linkState, poiCount and files while the unit runs.
struct SimConfig {
    std::string mainFirmware = "1.4.0.2";
    std::string secondFirmware = "2.0.1";
    std::string deviceId = "VK5A0012345";
    SimParams params;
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
