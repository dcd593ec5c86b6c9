#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/vek_cmd.h"

// Command 114: a query of thirteen values. Nothing in the program sends it, but a reply that
// arrives is decoded all the same; the values are only held, not interpreted.
class Cmd114 : public CVekCmd {
public:
    static constexpr int kNumber = 114;

    Cmd114();

    void BuildRequest() override;
    void ParseReply(const char* sentence, int length) override;

    std::atomic<int> m_nArgument{0};
    int m_nEcho = 0;  // the argument the reply says it answers
    float m_fAngles[4] = {};  // fields 4-7, sent in radians, held in degrees
    std::int16_t m_nWords[2] = {};  // fields 8 and 9
    float m_fValue = 0.0F;  // field 10, an integer held as a real
    std::uint16_t m_nHexWord = 0;  // field 11, hexadecimal
    std::uint32_t m_nDword = 0;  // fields 12 (low 16 bits) and 13 (high 16 bits), hexadecimal
    std::int16_t m_nTailWords[3] = {};  // fields 14-16
};
