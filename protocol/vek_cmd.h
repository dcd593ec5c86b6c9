#pragma once
#include <cstdint>

#include "protocol/reply_event.h"

// One numbered command of the unit. A sender on a worker thread sets the request members, calls
// BuildRequest, writes m_nRequestLen bytes of m_Request and waits on m_hReplyEvent. The parser
// calls ParseReply on the reader thread with each verified "$LOG" sentence of this number; the
// object stores what it decoded and only then, if it accepts the reply, signals the event.
//
// Members that both a sender and ParseReply touch are atomics; the plain decoded values are
// written only by ParseReply and read by the sender after its wait succeeded, which the event's
// mutex orders.
class CVekCmd {
public:
    static constexpr int kRequestSize = 17408;

    CVekCmd() = default;
    virtual ~CVekCmd() = default;
    CVekCmd(const CVekCmd&) = delete;
    CVekCmd& operator=(const CVekCmd&) = delete;

    virtual void BuildRequest() {}
    virtual void ParseReply(const char* sentence, int length)
    {
        static_cast<void>(sentence);
        static_cast<void>(length);
    }

    std::uint8_t m_Request[kRequestSize] = {};
    int m_nCommand = 0;
    ReplyEvent m_hReplyEvent;
    int m_nRequestLen = 0;
    // Largest data length a command 999 request may carry; 0 in every other command.
    int m_nMaxPayload = 0;

protected:
    explicit CVekCmd(int command) : m_nCommand(command) {}
};
