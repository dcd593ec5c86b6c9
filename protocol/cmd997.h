#pragma once
#include "protocol/vek_cmd.h"

// Command 997: formats the unit's flash memory. The unit answers only when it has finished.
class Cmd997 : public CVekCmd {
public:
    static constexpr int kNumber = 997;

    Cmd997();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    int m_nResult1 = 0;
    int m_nResult2 = 0;
};
