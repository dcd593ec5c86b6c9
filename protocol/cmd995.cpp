/*
 * Sends command 995 for entry m_nIndex of the file table. A reply with status 1 that echoes that
 * index stores the entry's id and value and sets the event.
 */
#include "protocol/cmd995.h"

#include "protocol/sentence.h"

Cmd995::Cmd995() : CVekCmd(kNumber) {}

void Cmd995::BuildRequest()
{
    m_nRequestLen = RequestBuilder(m_Request, sizeof(m_Request), kNumber).Field(m_nIndex).Finish();
}

void Cmd995::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    if (fields.Decimal() != 1 || fields.Decimal() != m_nIndex) {
        return;
    }
    m_nFileId = fields.Decimal();
    m_nFileValue = fields.Decimal();
    m_hReplyEvent.Set();
}
