/*
 * Sends command 114 with one argument and decodes the reply into the members in field order,
 * turning the angles from radians to degrees. A reply whose status is not 1 is dropped. So is one
 * whose echoed argument differs from m_nArgument, although m_nEcho is updated first. All values
 * after the echo are read in one pass, so their order must match the reply's field order.
 */
#include "protocol/cmd114.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "protocol/sentence.h"

namespace {

// Degrees per radian, 180 divided by pi, to seven significant figures.
constexpr double kDegreesPerRadian = 57.29578;

// A double beyond the float range has no float value; keep the largest one of its sign instead.
float ToFloat(double value)
{
    // NaN and infinities skip the clamp and convert to the float NaN or infinity.
    if (std::isfinite(value)) {
        constexpr double kMax = std::numeric_limits<float>::max();
        value = std::clamp(value, -kMax, kMax);
    }
    return static_cast<float>(value);
}

}  // namespace

Cmd114::Cmd114() : CVekCmd(kNumber) {}

void Cmd114::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Field(m_nArgument).Finish();
}

void Cmd114::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length, kLongFieldChars);
    fields.Skip();
    if (fields.Decimal() != 1) {
        return;
    }
    m_nEcho = fields.Decimal();
    if (m_nEcho != m_nArgument) {
        return;
    }
    for (float& angle : m_fAngles) {
        angle = ToFloat(fields.Real() * kDegreesPerRadian);
    }
    for (std::int16_t& word : m_nWords) {
        word = static_cast<std::int16_t>(fields.Decimal());
    }
    m_fValue = static_cast<float>(fields.Decimal());
    m_nHexWord = static_cast<std::uint16_t>(fields.Hex());
    // Each half is masked to 16 bits. A low field of "1234" and a high field of "ABCD" give
    // 0xABCD1234.
    const std::uint32_t low = fields.Hex() & 0xFFFFU;
    const std::uint32_t high = fields.Hex() & 0xFFFFU;
    m_nDword = (high << 16) | low;
    for (std::int16_t& word : m_nTailWords) {
        word = static_cast<std::int16_t>(fields.Decimal());
    }
    m_hReplyEvent.Set();
}
