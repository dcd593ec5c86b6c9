#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "protocol/device_params.h"
#include "protocol/vek_cmd.h"

// What command 108 holds about the unit, copied by the sender after an accepted reply.
struct DeviceInfo {
    std::string firmwareVersion;  // whichever firmware version was read last
    std::string deviceId;
    std::string region;
    CDeviceParams params;
    CDeviceParams reportedParams;
    int poiCount = 0;
    int dbNumber = 0;
    int dbYear = 0;
    int dbMonth = 0;
    int dbDay = 0;
};

// Command 108: reads one item of the unit's information, chosen by a sub-command. The reply
// names the item it carries, and that, not the sub-command last sent, decides how it is decoded.
// The decoded items stay here as the program's copy of the unit's identity and settings.
class Cmd108 : public CVekCmd {
public:
    static constexpr int kNumber = 108;
    static constexpr int kItemSecondFirmware = 0;
    static constexpr int kItemMainFirmware = 1;
    static constexpr int kItemDeviceId = 2;
    static constexpr int kItemParams = 3;
    static constexpr int kItemDbVersion = 4;
    static constexpr int kItemRegion = 7;
    // A parameter reply with this many POI points or more is not accepted.
    static constexpr int kPoiCountLimit = 100;
    static constexpr int kTextSlotSize = 20;

    Cmd108();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;
    // Only after the reply event was taken: the reader thread stores before it signals.
    DeviceInfo Snapshot() const;

    CDeviceParams m_Params = CDeviceParams::Cleared();
    // The same record as the unit's own bytes, before any value was replaced: written back, a
    // setting nobody changed stays exactly as the unit has it.
    CDeviceParams m_ReportedParams = CDeviceParams::Cleared();
    char m_szRegion[3] = {};
    char m_szFirmwareVersion[kTextSlotSize] = {};  // whichever firmware version was read last
    char m_szDeviceId[kTextSlotSize] = {};
    int m_nPoiCount = 0;
    int m_nSubCommand = 0;
    int m_nDbNumber = 0;
    std::uint16_t m_nDbYear = 0;
    std::uint8_t m_nDbMonth = 0;
    std::uint8_t m_nDbDay = 0;
    // Set for main firmware "1.0.0.3", whose parameter and date replies have the older layout.
    std::atomic<bool> m_bLegacyFormat{false};
};
