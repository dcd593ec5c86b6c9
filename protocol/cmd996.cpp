/*
 * Sends command 996 with m_nValue. Once the status is 1, the reply's id and status are stored.
 */
#include "protocol/cmd996.h"

#include "protocol/sentence.h"

Cmd996::Cmd996() : CVekCmd(kNumber) {}

void Cmd996::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Field(m_nValue).Finish();
}

void Cmd996::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    if (fields.Decimal() != 1) {
        return;
    }
    const int replyId = fields.Decimal();
    const int status = fields.Decimal();
    m_nReplyId = replyId;
    m_nValue = status;
    // The event is set only when the unit names the expected id and reports status 0.
    if (replyId == m_nExpectedId && status == 0) {
        m_hReplyEvent.Set();
    }
}
