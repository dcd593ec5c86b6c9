/*
 * Sends command 109 with no fields and sets the reply event only when the reply's status is 1.
 */
#include "protocol/cmd109.h"

#include "protocol/sentence.h"

Cmd109::Cmd109() : CVekCmd(kNumber) {}

void Cmd109::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Finish();
}

void Cmd109::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    if (fields.Decimal() == 1) {
        m_hReplyEvent.Set();
    }
}
