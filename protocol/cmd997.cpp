/*
 * Sends command 997 with no fields. A reply with status 1 stores both results, and the event is
 * set only when both are 0.
 */
#include "protocol/cmd997.h"

#include "protocol/sentence.h"

Cmd997::Cmd997() : CVekCmd(kNumber) {}

void Cmd997::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Finish();
}

void Cmd997::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    if (fields.Decimal() != 1) {
        return;
    }
    m_nResult1 = fields.Decimal();
    m_nResult2 = fields.Decimal();
    if (m_nResult1 == 0 && m_nResult2 == 0) {
        m_hReplyEvent.Set();
    }
}
