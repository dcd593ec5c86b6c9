#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/sim/unit_model.h"

namespace vsim {

// Faults the simulated unit shows on demand. Setters may be called from any thread while the
// unit runs. Replies and requests are counted from the moment a fault is set (nth = 1 is the next
// one); data frames are numbered over the whole session from 1, as RefuseFrame names them.
class SimFaults {
public:
    // What happens to one reply about to be sent.
    struct ReplyFate {
        bool drop = false;
        bool corrupt = false;  // the checksum digits do not match
        std::chrono::milliseconds delay{0};
    };
    // What happens to one data frame just received.
    struct FrameFate {
        bool refuse = false;  // answered with status 2, not taken
        bool disconnectAfter = false;  // the line goes dead once the PC goes on after the reply
    };

    void DropReply(int command, int nth = 1);
    void CorruptReply(int command, int nth = 1);
    // Holds back replies to `command` by `delay`: only the nth from now, or every one when nth is 0.
    void DelayReplies(int command, std::chrono::milliseconds delay, int nth = 0);
    // Status 2 for frames number frameNumber .. frameNumber + times - 1 of the session.
    void RefuseFrame(int frameNumber, int times = 1);
    void RefuseNextFrames(int count);
    void SetRefuseLink(bool refuse);
    void SetRefuseDelete(bool refuse);
    // Command 104 is neither taken nor answered: the unit keeps its parameters.
    void SetRefuseParams(bool refuse);
    // Command 997 erases the flash, but the unit never says it has finished.
    void SetFormatNeverAnswers(bool silent);
    // The next `times` start sentences for this file are answered "not accepted".
    void RefuseFileStart(std::uint16_t fileId, int times = 1);
    // Status 2 for the next `times` data frames of this file.
    void RefuseFileFrames(std::uint16_t fileId, int times = 1);
    void StallNow();
    // Answers `count` more requests, then nothing at all (requests and frames).
    void StallAfterRequests(int count);
    void Resume();
    // The line goes dead after the reply to the count-th frame from now, as soon as the PC sends
    // anything more (so that the PC has read that reply): the PC sees EIO and a hang-up.
    void DisconnectAfterFrames(int count);
    void Clear();

    // Decisions, made by the unit's thread once per event in the order the events happen.
    bool AdmitRequest();  // false while stalled; counts the request towards StallAfterRequests
    bool AdmitFrame() const;
    // fileId: the file the frame belongs to, if one is open.
    FrameFate NextFrame(std::optional<std::uint16_t> fileId);
    ReplyFate NextReply(int command);
    // Uses up a counted refusal when the request is one it is aimed at.
    RequestRefusals RefusalsFor(const SimRequest& request);

private:
    struct CountedFault {
        int command = 0;
        int replyNumber = 0;  // 0: every reply
        std::chrono::milliseconds delay{0};
    };
    struct FrameRange {
        int first = 0;
        int last = 0;
    };

    mutable std::mutex m_mutex;
    std::map<int, int> m_repliesSent;
    std::vector<CountedFault> m_drops;
    std::vector<CountedFault> m_corruptions;
    std::vector<CountedFault> m_delays;
    std::vector<FrameRange> m_refusedFrames;
    std::map<std::uint16_t, int> m_refusedStarts;  // file id -> refusals left
    std::map<std::uint16_t, int> m_refusedFileFrames;
    int m_framesSeen = 0;
    std::optional<int> m_disconnectAtFrame;
    std::optional<int> m_requestsBeforeStall;
    bool m_stalled = false;
    RequestRefusals m_refusals;
};

}  // namespace vsim
