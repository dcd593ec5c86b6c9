#pragma once
#include "protocol/vek_cmd.h"

// Command 109: clears the user's own POI points in the unit.
class Cmd109 : public CVekCmd {
public:
    static constexpr int kNumber = 109;

    Cmd109();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;
};
