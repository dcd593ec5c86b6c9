/*
 * Keeps the faults a test sets and answers the unit thread's questions about each event. Setters
 * record targets under m_mutex. NextReply, NextFrame, AdmitRequest and RefusalsFor count events
 * and use up the faults aimed at them. Reply targets are absolute per-command numbers taken from
 * m_repliesSent, and frame targets are absolute numbers from m_framesSeen. Clear removes the
 * faults but keeps both counters, so later numbers continue from where they were.
 */
#include "tools/sim/sim_faults.h"

#include <algorithm>

#include "tools/sim/sim_sentence.h"

namespace vsim {
namespace {

// The file id of a transfer's start sentence ("$PROY999,0,<id>,..."), if the request is one.
std::optional<long long> TransferStartId(const SimRequest& request)
{
    constexpr int kCmdTransfer = 999;
    // Only a start sentence (first field "0") with an id field counts; an id that is not a whole
    // number gives nullopt.
    if (request.command != kCmdTransfer || request.fields.size() < 2 || request.fields[0] != "0") {
        return std::nullopt;
    }
    return ParseDecimal(request.fields[1]);
}

// Takes one from the count left for `id`; false when none is left.
bool UseUp(std::map<std::uint16_t, int>& left, std::uint16_t id)
{
    const auto it = left.find(id);
    if (it == left.end() || it->second <= 0) {
        return false;
    }
    // Entries reaching zero are erased, so the map only holds counts above zero.
    if (--it->second == 0) {
        left.erase(it);
    }
    return true;
}

}  // namespace

void SimFaults::DropReply(int command, int nth)
{
    std::lock_guard lock(m_mutex);
    // The target is replies sent so far plus nth, with nth below 1 taken as 1. For example, after
    // 3 replies to a command, nth 2 aims at reply 5.
    m_drops.push_back({command, m_repliesSent[command] + std::max(nth, 1), {}});
}

void SimFaults::CorruptReply(int command, int nth)
{
    std::lock_guard lock(m_mutex);
    m_corruptions.push_back({command, m_repliesSent[command] + std::max(nth, 1), {}});
}

void SimFaults::DelayReplies(int command, std::chrono::milliseconds delay, int nth)
{
    std::lock_guard lock(m_mutex);
    // An nth of zero or less stores 0, which NextReply matches against every reply to the command.
    m_delays.push_back({command, nth > 0 ? m_repliesSent[command] + nth : 0, delay});
}

void SimFaults::RefuseFrame(int frameNumber, int times)
{
    std::lock_guard lock(m_mutex);
    // The range is inclusive: RefuseFrame(4, 3) refuses frames 4, 5 and 6.
    m_refusedFrames.push_back({frameNumber, frameNumber + std::max(times, 1) - 1});
}

void SimFaults::RefuseNextFrames(int count)
{
    std::lock_guard lock(m_mutex);
    if (count > 0) {
        // Numbering starts at m_framesSeen + 1, so count 2 after 10 frames refuses frames 11 and
        // 12. A count of zero or less adds nothing.
        m_refusedFrames.push_back({m_framesSeen + 1, m_framesSeen + count});
    }
}

void SimFaults::SetRefuseLink(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refusals.link = refuse;
}

void SimFaults::SetRefuseDelete(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refusals.deletion = refuse;
}

void SimFaults::SetRefuseParams(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refusals.params = refuse;
}

void SimFaults::SetFormatNeverAnswers(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_refusals.formatSilent = silent;
}

void SimFaults::RefuseFileStart(std::uint16_t fileId, int times)
{
    std::lock_guard lock(m_mutex);
    m_refusedStarts[fileId] += std::max(times, 1);
}

void SimFaults::RefuseFileFrames(std::uint16_t fileId, int times)
{
    std::lock_guard lock(m_mutex);
    m_refusedFileFrames[fileId] += std::max(times, 1);
}

void SimFaults::StallNow()
{
    std::lock_guard lock(m_mutex);
    m_stalled = true;
    m_requestsBeforeStall.reset();
}

void SimFaults::StallAfterRequests(int count)
{
    std::lock_guard lock(m_mutex);
    // A count of zero or less stalls at once.
    m_stalled = count <= 0;
    m_requestsBeforeStall = count > 0 ? std::optional<int>(count) : std::nullopt;
}

void SimFaults::Resume()
{
    std::lock_guard lock(m_mutex);
    m_stalled = false;
    m_requestsBeforeStall.reset();
}

void SimFaults::DisconnectAfterFrames(int count)
{
    std::lock_guard lock(m_mutex);
    m_disconnectAtFrame = m_framesSeen + std::max(count, 1);
}

void SimFaults::Clear()
{
    std::lock_guard lock(m_mutex);
    m_drops.clear();
    m_corruptions.clear();
    m_delays.clear();
    m_refusedFrames.clear();
    m_refusedStarts.clear();
    m_refusedFileFrames.clear();
    m_disconnectAtFrame.reset();
    m_requestsBeforeStall.reset();
    m_stalled = false;
    m_refusals = {};
}

bool SimFaults::AdmitRequest()
{
    std::lock_guard lock(m_mutex);
    if (m_stalled) {
        return false;
    }
    if (m_requestsBeforeStall) {
        // With StallAfterRequests(2), the first request leaves 1. The second reaches 0 and is
        // still admitted; the third is refused.
        if (--*m_requestsBeforeStall == 0) {
            // This request is the last one answered.
            m_stalled = true;
            m_requestsBeforeStall.reset();
        }
    }
    return true;
}

bool SimFaults::AdmitFrame() const
{
    std::lock_guard lock(m_mutex);
    return !m_stalled;
}

SimFaults::FrameFate SimFaults::NextFrame(std::optional<std::uint16_t> fileId)
{
    std::lock_guard lock(m_mutex);
    // Every call numbers a frame, whether refused or not.
    const int number = ++m_framesSeen;
    FrameFate fate;
    fate.refuse = std::any_of(m_refusedFrames.begin(), m_refusedFrames.end(),
                              [number](const FrameRange& r) { return number >= r.first && number <= r.last; });
    // UseUp runs whenever a file is open, so a per-file count is used up even by a frame a range
    // already refused.
    if (fileId && UseUp(m_refusedFileFrames, *fileId)) {
        fate.refuse = true;
    }
    if (m_disconnectAtFrame && *m_disconnectAtFrame == number) {
        fate.disconnectAfter = true;
        m_disconnectAtFrame.reset();
    }
    return fate;
}

SimFaults::ReplyFate SimFaults::NextReply(int command)
{
    std::lock_guard lock(m_mutex);
    // Every reply passed here is counted, including one that ends up dropped, so later targets
    // keep their numbers.
    const int number = ++m_repliesSent[command];
    const auto aimed_here = [&](const CountedFault& f) { return f.command == command && f.replyNumber == number; };
    ReplyFate fate;
    const auto drop = std::find_if(m_drops.begin(), m_drops.end(), aimed_here);
    if (drop != m_drops.end()) {
        fate.drop = true;
        // Each reply uses up at most one matching drop and one matching corruption; delays stay
        // until Clear.
        m_drops.erase(drop);
    }
    const auto corrupt = std::find_if(m_corruptions.begin(), m_corruptions.end(), aimed_here);
    if (corrupt != m_corruptions.end()) {
        fate.corrupt = true;
        m_corruptions.erase(corrupt);
    }
    for (const CountedFault& d : m_delays) {
        if (d.command == command && (d.replyNumber == 0 || d.replyNumber == number)) {
            // Several matching delays do not add up: the longest one wins.
            fate.delay = std::max(fate.delay, d.delay);
        }
    }
    return fate;
}

RequestRefusals SimFaults::RefusalsFor(const SimRequest& request)
{
    std::lock_guard lock(m_mutex);
    RequestRefusals refusals = m_refusals;
    const auto startId = TransferStartId(request);
    // Ids outside 0..0xFFFF use up nothing, and fileStart stays as copied from m_refusals.
    if (startId && *startId >= 0 && *startId <= 0xFFFF) {
        refusals.fileStart = UseUp(m_refusedStarts, static_cast<std::uint16_t>(*startId));
    }
    return refusals;
}

}  // namespace vsim
