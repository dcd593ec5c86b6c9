/*
 * Sends the 32-byte parameter payload as command 104, raw or in hexadecimal depending on
 * m_bLegacyFormat. A reply sets the event only when its status is 1 and it reports 32 bytes taken.
 */
#include "protocol/cmd104.h"

#include <cstring>

#include "protocol/sentence.h"

namespace {
constexpr int kAcceptedByteCount = 32;
}

Cmd104::Cmd104() : CVekCmd(kNumber) {}

void Cmd104::SetPayload(const std::uint8_t (&payload)[kPayloadSize])
{
    std::memcpy(m_Payload, payload, sizeof(m_Payload));
    UpdatePayloadHex();
}

void Cmd104::UpdatePayloadHex()
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < kPayloadSize; ++i) {
        // The high nibble comes first, so byte 0x3A becomes "3A".
        m_szPayloadHex[2 * i] = kDigits[m_Payload[i] >> 4];
        m_szPayloadHex[2 * i + 1] = kDigits[m_Payload[i] & 0x0F];
    }
    m_szPayloadHex[kPayloadHexChars] = '\0';
}

void Cmd104::BuildRequest()
{
    // The text form is always derived from the payload, so the two forms never disagree.
    UpdatePayloadHex();
    RequestBuilder request(m_Request, sizeof(m_Request), kNumber);
    if (m_bLegacyFormat) {
        // In legacy form the length field is the byte count 32, and the bytes follow the comma
        // unchanged.
        request.Field(kPayloadSize).Comma().Raw(m_Payload, sizeof(m_Payload));
    } else {
        request.Field(kPayloadHexChars)
            .Comma()
            .Raw(reinterpret_cast<const std::uint8_t*>(m_szPayloadHex), kPayloadHexChars);
    }
    m_nRequestLen = request.Finish();
}

void Cmd104::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    // Each Decimal call consumes a field, and || reads the byte count only when the status is 1.
    if (fields.Decimal() != 1 || fields.Decimal() != kAcceptedByteCount) {
        return;
    }
    m_hReplyEvent.Set();
}
