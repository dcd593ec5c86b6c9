#pragma once
#include "protocol/commands.h"

// The reply parser: turns received bytes into checksum-verified "$LOG" sentences. Everything it
// does runs on the serial link's reader thread.
class CProtocol {
public:
    static constexpr int kSentenceSize = 4196;  // sentence characters plus a NUL
    static constexpr int kMaxSentenceChars = kSentenceSize - 1;
    static constexpr int kNotFound = -10;  // also "not supported"

    virtual ~CProtocol() = default;
    CProtocol(const CProtocol&) = delete;
    CProtocol& operator=(const CProtocol&) = delete;

    virtual int ParseBuffer(const char* data, int length);
    virtual int FindSentenceStart(const char* buffer, int from, int to, int direction);
    // Kept for a later protocol; never called.
    virtual int ReservedOp1(const char* buffer, int from, int to);
    virtual int ReservedOp2(const char* buffer, int from, int to);

    char m_szSentence[kSentenceSize] = {};
    int m_nSentenceLen = 0;
    int m_nStopPos = 0;  // index in the last input at which a bad sentence stopped parsing

protected:
    CProtocol() = default;
};

// The unit's sentence dialect: "$LOG<number>,<fields>*<two hex digits>" CR [LF]. Each verified
// sentence goes to the command object with the same number. The command objects are reached
// directly by the senders, which set request members and wait on their reply events.
class CNMEA : public CProtocol {
public:
    // ParseBuffer results.
    static constexpr int kNoData = 1;  // data was null
    static constexpr int kBufferDone = 5;  // the whole buffer was examined
    static constexpr int kBadSentence = 4;  // a checksum mismatch stopped parsing at m_nStopPos
    // FindSentenceStart searches the reader's ring buffer; indexes from here on are outside it.
    static constexpr int kSearchLimit = 5000;
    static constexpr int kSearchBackward = 0;
    static constexpr int kSearchForward = 1;

    CNMEA() = default;

    // Examines length bytes of whole sentences (stray bytes before a marker are skipped) and
    // dispatches every verified one in order. Sentence state does not carry over between calls.
    int ParseBuffer(const char* data, int length) override;
    // Index of the first "$" in buffer[from..to] (forward) or the last one (backward), or
    // kNotFound; both bounds are inclusive.
    int FindSentenceStart(const char* buffer, int from, int to, int direction) override;

    // The object that owns a reply number, or null.
    CVekCmd* FindCommand(int number);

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
    bool ChecksumMatches() const;
    void ClearSentence();
};
