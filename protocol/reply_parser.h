#pragma once
#include "protocol/commands.h"

// The reply parser: turns received bytes into checksum-verified "$LOG<number>,<fields>*<two hex
// digits>" CR [LF] sentences and hands each to the command object with the same number. The
// senders reach the command objects directly: they set request members and wait on the objects'
// reply events. Everything the parser does runs on the serial link's reader thread.
class ReplyParser {
public:
    static constexpr int kSentenceSize = 4196;  // sentence characters plus a NUL
    static constexpr int kMaxSentenceChars = kSentenceSize - 1;
    static constexpr int kNotFound = -10;
    // ParseBuffer results.
    static constexpr int kNoData = 1;  // data was null
    static constexpr int kBufferDone = 5;  // the whole buffer was examined
    static constexpr int kBadSentence = 4;  // a checksum mismatch stopped parsing at m_nStopPos
    // FindSentenceStart searches the reader's ring buffer; indexes from here on are outside it.
    static constexpr int kSearchLimit = 5000;
    static constexpr int kSearchBackward = 0;
    static constexpr int kSearchForward = 1;

    ReplyParser() = default;
    ReplyParser(const ReplyParser&) = delete;
    ReplyParser& operator=(const ReplyParser&) = delete;

    // Examines length bytes of whole sentences (stray bytes before a marker are skipped) and
    // dispatches every verified one in order. Sentence state does not carry over between calls.
    // The raw bytes of a legacy date reply are data wherever they fall (protocol/raw_field.h).
    int ParseBuffer(const char* data, int length);
    // Index of the first "$" in buffer[from..to] (forward) or the last one (backward), or
    // kNotFound; both bounds are inclusive.
    int FindSentenceStart(const char* buffer, int from, int to, int direction);

    // The object that owns a reply number, or null.
    CVekCmd* FindCommand(int number);

    char m_szSentence[kSentenceSize] = {};
    int m_nSentenceLen = 0;
    int m_nStopPos = 0;  // index in the last input at which a bad sentence stopped parsing

    Cmd995 m_cmd995;
    Cmd996 m_cmd996;
    Cmd997 m_cmd997;
    Cmd999 m_cmd999;
    Cmd113 m_cmd113;
    Cmd104 m_cmd104;
    Cmd108 m_cmd108;
    Cmd109 m_cmd109;
    Cmd114 m_cmd114;

private:
    void DispatchSentence(const char* sentence, int length);
    bool ChecksumMatches(int rawEnd) const;
    void ClearSentence();
};
