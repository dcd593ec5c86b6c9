#pragma once
#include <atomic>

#include "protocol/vek_cmd.h"

// Command 113, the link handshake: argument 0 asks for the link state, argument 1 asks the unit
// to link.
class Cmd113 : public CVekCmd {
public:
    static constexpr int kNumber = 113;

    Cmd113();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    std::atomic<int> m_nArgument{0};
    int m_nLinkState = 0;  // the unit's answer to argument 0; non-zero means linked
};
