#pragma once
#include <atomic>

#include "protocol/vek_cmd.h"

// Command 996: deletes one file in the unit. The request carries the file's value from the file
// table, not its id; the unit answers with the id it deleted, which must be the expected one.
class Cmd996 : public CVekCmd {
public:
    static constexpr int kNumber = 996;

    Cmd996();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    int m_nReplyId = -1;
    // Sent in the request and overwritten by the reply's status, so both threads write it.
    std::atomic<int> m_nValue{0};
    std::atomic<int> m_nExpectedId{-1};
};
