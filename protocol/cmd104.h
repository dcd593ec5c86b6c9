#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/vek_cmd.h"

// Command 104: writes the unit's 32-byte parameter payload. Legacy firmware takes the payload as
// 32 raw bytes ("$PROY104,32,..."), newer firmware as 64 hexadecimal characters
// ("$PROY104,64,..."). The unit answers with the byte count it took, always 32.
class Cmd104 : public CVekCmd {
public:
    static constexpr int kNumber = 104;
    static constexpr int kPayloadSize = 32;
    static constexpr int kPayloadHexChars = 2 * kPayloadSize;

    Cmd104();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    // Takes a new payload and its hexadecimal text in one step.
    void SetPayload(const std::uint8_t (&payload)[kPayloadSize]);
    // Rewrites m_szPayloadHex from m_Payload: two upper-case digits per byte, byte 0 first.
    void UpdatePayloadHex();

    std::uint8_t m_Payload[kPayloadSize] = {};
    char m_szPayloadHex[kPayloadHexChars + 1] = {};
    std::atomic<bool> m_bLegacyFormat{false};
};
