#pragma once
#include <atomic>

#include "protocol/vek_cmd.h"

// Command 995: reads one entry of the unit's file table; indexes count from 1.
class Cmd995 : public CVekCmd {
public:
    static constexpr int kNumber = 995;

    Cmd995();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    std::atomic<int> m_nIndex{0};
    int m_nFileId = -1;  // 16-bit file id of the entry
    int m_nFileValue = 0;  // 0: there is no file at this entry
};
