#include "protocol/cmd113.h"

#include "protocol/sentence.h"

Cmd113::Cmd113() : CVekCmd(kNumber) {}

void Cmd113::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Field(m_nArgument).Finish();
}

void Cmd113::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    if (fields.Decimal() != 1) {
        return;
    }
    // Only the state query carries a state; the link request's answer is a bare acknowledgement.
    if (m_nArgument == 0) {
        m_nLinkState = fields.Decimal();
    }
    m_hReplyEvent.Set();
}
