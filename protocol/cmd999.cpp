/*
 * Builds one command 999 request from the type, file id, length and count, adding raw data for
 * start and end sentences. A reply to a raw frame records resend or progress and always ends the
 * wait. Otherwise the reply must have status 1 and echo the file id; for a header it must also
 * echo the length with status 1.
 */
#include "protocol/cmd999.h"

#include "protocol/sentence.h"

Cmd999::Cmd999() : CVekCmd(kNumber) {}

void Cmd999::BuildRequest()
{
    // The atomics are read once, so the range check and the request use the same type and length.
    const int type = m_nType;
    const int length = m_nLength;
    RequestBuilder request(m_Request, sizeof(m_Request), kNumber);
    request.Field(type).Field(m_nFileId).Field(length).Field(m_nCount);
    if (type == kTypeStart || type == kTypeEnd) {
        // A length of 16384 is accepted and 16385 is not, since m_Data holds kDataSize bytes.
        if (length < 0 || length > kDataSize) {
            m_nRequestLen = 0;
            return;
        }
        request.Comma().Raw(m_Data, static_cast<std::size_t>(length));
    }
    m_nRequestLen = request.Finish();
}

void Cmd999::ParseReply(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    fields.Skip();
    const int result = fields.Decimal();
    m_nResult = result;

    if (m_bRawSent) {
        // Any answer to a raw frame ends the sender's wait; what it said is stored first.
        if (result == kFrameResend) {
            m_bResend = true;
        } else if (result == kFrameTaken) {
            m_nProgress = fields.Decimal();
            m_bResend = false;
        }
        m_hReplyEvent.Set();
        return;
    }

    // A non-raw reply is accepted only with status 1. Its result is still stored in m_nResult
    // either way.
    if (result != 1) {
        return;
    }
    const int fileId = fields.Decimal();
    m_nEchoLength = fields.Decimal();
    const int status = fields.Decimal();
    // Ids above 65535 are refused, as are ids that differ from the one sent.
    if (fileId != m_nFileId || fileId > kMaxFileId) {
        return;
    }
    if (m_nType == kTypeHeader && (m_nEchoLength != m_nLength || status != 1)) {
        return;
    }
    m_hReplyEvent.Set();
}
