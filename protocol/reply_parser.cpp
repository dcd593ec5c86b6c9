/*
 * Finds "$LOG" sentences in received bytes, gathers each up to its CR in m_szSentence, checks its
 * XOR checksum and hands it to the command member whose number it carries. ParseBuffer drives
 * this. A RawFieldTracker built from m_cmd108's legacy flag decides which bytes are data, so a CR
 * among them does not end the sentence. Its RawEnd is where ChecksumMatches starts looking for
 * "*". DispatchSentence reads the number through ReplyFields, and FindCommand picks the object.
 */
#include "protocol/reply_parser.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "protocol/raw_field.h"
#include "protocol/sentence.h"

namespace {

constexpr std::string_view kReplyMarker = "$LOG";

}  // namespace

int ReplyParser::ParseBuffer(const char* data, int length)
{
    ClearSentence();
    if (data == nullptr) {
        return kNoData;
    }
    // A negative length reads as an empty buffer and ends with kBufferDone.
    const std::string_view input(data, static_cast<std::size_t>(std::max(length, 0)));
    std::size_t pos = 0;
    for (;;) {
        const std::size_t marker = input.find(kReplyMarker, pos);
        if (marker == std::string_view::npos) {
            return kBufferDone;
        }
        // Markers are searched for only between sentences; a "$LOG" inside an unfinished sentence
        // is stored as text.
        m_szSentence[0] = '$';
        m_nSentenceLen = 1;
        pos = marker + 1;
        RawFieldTracker raw(m_cmd108.m_bLegacyFormat);
        raw.IsData('$');

        bool complete = false;
        for (; pos < input.size(); ++pos) {
            const char c = input[pos];
            // IsData is called first so the tracker sees every byte; only a CR that it does not
            // count as data ends the sentence.
            if (raw.IsData(c) || c != '\r') {
                // Beyond the buffer the bytes are dropped; such a sentence fails its checksum.
                if (m_nSentenceLen < kMaxSentenceChars) {
                    m_szSentence[m_nSentenceLen++] = c;
                }
                continue;
            }
            m_szSentence[m_nSentenceLen] = '\0';
            if (!ChecksumMatches(static_cast<int>(raw.RawEnd()))) {
                // This is the index of the bad sentence's CR in this input; later sentences in it
                // are not examined.
                m_nStopPos = static_cast<int>(pos);
                return kBadSentence;
            }
            DispatchSentence(m_szSentence, m_nSentenceLen);
            ClearSentence();
            ++pos;
            if (pos < input.size() && input[pos] == '\n') {
                ++pos;
            }
            complete = true;
            break;
        }
        if (!complete) {
            // A sentence without its CR is dropped; the next call starts afresh.
            ClearSentence();
            return kBufferDone;
        }
    }
}

// A bound outside 0 to kSearchLimit - 1 gives kNotFound before any byte is read, as do a from
// greater than to and an unknown direction.
int ReplyParser::FindSentenceStart(const char* buffer, int from, int to, int direction)
{
    if (buffer == nullptr || from < 0 || to < 0 || from >= kSearchLimit || to >= kSearchLimit) {
        return kNotFound;
    }
    if (direction == kSearchBackward) {
        for (int i = to; i >= from; --i) {
            if (buffer[i] == '$') {
                return i;
            }
        }
    } else if (direction == kSearchForward) {
        for (int i = from; i <= to; ++i) {
            if (buffer[i] == '$') {
                return i;
            }
        }
    }
    return kNotFound;
}

CVekCmd* ReplyParser::FindCommand(int number)
{
    switch (number) {
    case Cmd104::kNumber:
        return &m_cmd104;
    case Cmd108::kNumber:
        return &m_cmd108;
    case Cmd109::kNumber:
        return &m_cmd109;
    case Cmd113::kNumber:
        return &m_cmd113;
    case Cmd114::kNumber:
        return &m_cmd114;
    case Cmd995::kNumber:
        return &m_cmd995;
    case Cmd996::kNumber:
        return &m_cmd996;
    case Cmd997::kNumber:
        return &m_cmd997;
    case Cmd999::kNumber:
        return &m_cmd999;
    default:
        return nullptr;
    }
}

void ReplyParser::DispatchSentence(const char* sentence, int length)
{
    ReplyFields fields(sentence, length);
    const std::string_view first = fields.Text();
    // The first field is cut at 9 characters, so at most five follow "$LOG": "$LOG108" gives 108.
    // A bare "$LOG", or a number with no command object, drops the sentence.
    if (first.size() <= kReplyMarker.size()) {
        return;
    }
    CVekCmd* command = FindCommand(ReadDecimal(first.substr(kReplyMarker.size())));
    if (command != nullptr) {
        command->ParseReply(sentence, length);
    }
}

// The sentence's last two characters are its checksum; the XOR runs from the byte after "$" up
// to the first "*" after any raw field, or up to the last character when there is no "*".
bool ReplyParser::ChecksumMatches(int rawEnd) const
{
    const int length = m_nSentenceLen;
    if (length < 3) {
        return false;
    }
    const int high = HexDigitValue(m_szSentence[length - 2]);
    const int low = HexDigitValue(m_szSentence[length - 1]);
    if (high < 0 || low < 0) {
        return false;
    }
    // Example: "$LOG113,1*3A" with rawEnd 0 searches from 1, finds "*" at 9, XORs bytes 1 to 8 and
    // compares the result with 0x3A, which is 58.
    const int from = std::clamp(rawEnd, 1, length);
    const void* star = std::memchr(m_szSentence + from, '*', static_cast<std::size_t>(length - from));
    const int end = star != nullptr ? static_cast<int>(static_cast<const char*>(star) - m_szSentence) : length - 1;
    unsigned sum = 0;
    for (int i = 1; i < end; ++i) {
        sum ^= static_cast<unsigned char>(m_szSentence[i]);
    }
    return sum == static_cast<unsigned>(high * 16 + low);
}

void ReplyParser::ClearSentence()
{
    std::memset(m_szSentence, 0, sizeof(m_szSentence));
    m_nSentenceLen = 0;
}
