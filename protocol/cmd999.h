#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/vek_cmd.h"

// Command 999: one step of a file transfer into the unit: the start sentence, a data header that
// announces the size and number of raw frames that follow, or the end sentence. While a raw data
// frame is outstanding (m_bRawSent), the next 999 reply answers that frame instead.
class Cmd999 : public CVekCmd {
public:
    static constexpr int kNumber = 999;
    static constexpr int kTypeStart = 0;
    static constexpr int kTypeHeader = 1;
    static constexpr int kTypeEnd = 2;
    static constexpr int kDataSize = 16384;
    static constexpr int kMaxFileId = 65535;
    // Replies to a raw data frame: taken, or to be sent again.
    static constexpr int kFrameTaken = 1;
    static constexpr int kFrameResend = 2;

    Cmd999();

    // A start or end request whose m_nLength does not fit m_Data yields no request
    // (m_nRequestLen 0) rather than reading past the data.
    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    std::atomic<int> m_nType{kTypeStart};
    std::atomic<int> m_nFileId{-1};
    std::atomic<int> m_nLength{0};
    std::uint8_t m_Data[kDataSize] = {};
    int m_nEchoLength = 0;  // field 4 of the last reply to a header
    std::atomic<bool> m_bRawSent{false};
    // The unit's progress figure from its last "taken" reply; a late reply may store it while
    // the worker reads it, hence atomic like the other transfer status members.
    std::atomic<int> m_nProgress{0};
    int m_nCount = 0;
    std::atomic<bool> m_bResend{false};
    std::atomic<int> m_nResult{0};
};
