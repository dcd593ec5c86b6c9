/*
 * Drives the simulated unit. Receive buffers the PC's bytes in m_reader. ProcessInputs cuts them
 * into requests and frames, passes each through SimFaults and the unit model, and sends the reply
 * through SendToPc. The model, the configuration and the records of requests, frames and replies
 * are read and changed under m_mutex. Each handled input raises m_inputsDone and wakes
 * WaitForInputs. Trace has its own mutex and is called outside m_mutex here.
 */
#include "tools/sim/unit_engine.h"

#include "tools/sim/sim_sentence.h"

namespace vsim {
namespace {

constexpr int kCmdFormat = 997;
constexpr int kCmdTransfer = 999;

}  // namespace

UnitEngine::UnitEngine(SimConfig config) : m_model(std::move(config)) {}

void UnitEngine::SetTrace(TraceFn trace)
{
    std::lock_guard lock(m_traceMutex);
    m_trace = std::move(trace);
}

void UnitEngine::Trace(const std::string& line) const
{
    std::lock_guard lock(m_traceMutex);
    if (m_trace) {
        m_trace(line);
    }
}

void UnitEngine::Receive(const std::uint8_t* data, std::size_t size)
{
    m_reader.Append(data, size);
}

void UnitEngine::ResetLine()
{
    // A fresh reader drops any buffered bytes and a pending LF skip; clearing m_cutOnNextInput
    // cancels a planned cut.
    m_reader = RequestReader{};
    m_cutOnNextInput = false;
    std::lock_guard lock(m_mutex);
    m_model.ForgetPendingFrames();
}

void UnitEngine::ProcessInputs()
{
    // The pending cut fires on the PC's first new bytes, and those bytes are not processed.
    if (m_cutOnNextInput && m_reader.Buffered() > 0) {
        CutLine();
        return;
    }
    while (LineAlive()) {
        std::optional<SimInput> input;
        {
            std::lock_guard lock(m_mutex);
            // The frame size comes from the model under the same lock as the cut; 0 means only
            // requests are cut.
            input = m_reader.Next(m_model.ExpectedFrameSize());
        }
        if (!input) {
            return;
        }
        if (auto* request = std::get_if<SimRequest>(&*input)) {
            HandleRequest(std::move(*request));
        } else {
            HandleFrame(std::get<SimFrame>(*input));
        }
        // This count covers every input, including requests ignored for a bad checksum or a stall.
        InputDone();
    }
}

void UnitEngine::InputDone()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_inputsDone;
    }
    m_activity.notify_all();
}

void UnitEngine::HandleRequest(SimRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any check, so Requests and RequestCount include bad-checksum and stalled
        // requests.
        m_requests.push_back({request.command, request.text, request.checksumOk});
    }
    Trace("-> " + request.text);
    if (!request.checksumOk) {
        Trace("!! bad checksum, ignored");
        return;
    }
    // Checked after the checksum, so a request with a bad checksum does not count towards
    // StallAfterRequests.
    if (!m_faults.AdmitRequest()) {
        Trace("!! stalled, no answer");
        return;
    }
    if (request.command == kCmdFormat) {
        std::chrono::milliseconds formatting;
        {
            std::lock_guard lock(m_mutex);
            formatting = m_model.Config().formatDelay;
        }
        // The format delay comes before the answer; when Pause returns false nothing is answered.
        if (!Pause(formatting)) {
            return;
        }
    }
    std::optional<std::string> reply;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        // RefusalsFor runs with m_mutex held, in the same locked step as the answer. When the
        // model gives nullopt, nothing is sent and no reply is counted.
        reply = m_model.Answer(request, m_faults.RefusalsFor(request));
        delay = m_model.Config().replyDelay;
    }
    if (reply) {
        SendReply(request.command, *reply, delay);
    }
}

void UnitEngine::HandleFrame(const SimFrame& frame)
{
    if (!m_faults.AdmitFrame()) {
        // A frame arriving while stalled is recorded as not taken and gets no reply. NextFrame is
        // not called, so the frame takes no number.
        std::lock_guard lock(m_mutex);
        m_frames.push_back({frame.data.size(), frame.xorOk, false});
        return;
    }
    std::string reply;
    std::chrono::milliseconds delay;
    SimFaults::FrameFate fate;
    {
        std::lock_guard lock(m_mutex);
        fate = m_faults.NextFrame(m_model.OpenFileId());
        reply = m_model.AnswerFrame(frame, fate.refuse);
        delay = m_model.Config().replyDelay;
        // The last value marks the frame as taken only with a good XOR and no refusal.
        m_frames.push_back({frame.data.size(), frame.xorOk, frame.xorOk && !fate.refuse});
    }
    Trace("-> frame of " + std::to_string(frame.data.size()) + " bytes, XOR " + (frame.xorOk ? "ok" : "bad") +
          (fate.refuse ? " (refused by fault)" : ""));
    SendReply(kCmdTransfer, reply, delay);
    if (fate.disconnectAfter) {
        // Cutting the line now would throw away the reply before the PC has read it; the PC's
        // next bytes show that it has.
        Trace("!! line is cut when the PC sends anything more");
        m_cutOnNextInput = true;
    }
}

void UnitEngine::SendReply(int command, const std::string& reply, std::chrono::milliseconds delay)
{
    // Asked before the drop test, so a dropped reply still advances the fault numbering but not
    // m_replyCounts or m_replies.
    const SimFaults::ReplyFate fate = m_faults.NextReply(command);
    if (fate.drop) {
        Trace("!! dropped " + Printable(reply));
        return;
    }
    // The configured delay and the fault's delay add up: 100 ms and 250 ms wait 350 ms.
    if (!Pause(delay + fate.delay)) {
        return;
    }
    const std::string sent = fate.corrupt ? WithBadChecksum(reply) : reply;
    SendToPc(sent);
    {
        std::lock_guard lock(m_mutex);
        // The record holds what was sent, including a corrupted checksum.
        m_replies.push_back(Printable(sent));
        ++m_replyCounts[command];
    }
    Trace("<- " + Printable(sent));
}

SimConfig UnitEngine::Config() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock.
    return m_model.Config();
}

void UnitEngine::UpdateConfig(const std::function<void(SimConfig&)>& change)
{
    std::lock_guard lock(m_mutex);
    // change runs with m_mutex held, so it reads and writes the configuration in one locked step.
    change(m_model.Config());
}

void UnitEngine::SetMainFirmware(std::string version)
{
    // The lambda runs before UpdateConfig returns, so capturing by reference covers its whole use.
    UpdateConfig([&](SimConfig& c) { c.mainFirmware = std::move(version); });
}

void UnitEngine::SetLegacy(bool legacy)
{
    UpdateConfig([&](SimConfig& c) { c.legacy = legacy; });
}

void UnitEngine::SetLinkState(int state)
{
    UpdateConfig([&](SimConfig& c) { c.linkState = state; });
}

void UnitEngine::SetFiles(std::vector<SimFileEntry> files)
{
    UpdateConfig([&](SimConfig& c) { c.files = std::move(files); });
}

void UnitEngine::SetReplyDelay(std::chrono::milliseconds delay)
{
    UpdateConfig([&](SimConfig& c) { c.replyDelay = delay; });
}

void UnitEngine::SetFormatDelay(std::chrono::milliseconds delay)
{
    UpdateConfig([&](SimConfig& c) { c.formatDelay = delay; });
}

std::vector<SimRequestRecord> UnitEngine::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<SimFrameRecord> UnitEngine::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<std::string> UnitEngine::Replies() const
{
    std::lock_guard lock(m_mutex);
    return m_replies;
}

std::vector<std::uint16_t> UnitEngine::FilesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_model.FilesReceived();
}

std::optional<std::vector<std::uint8_t>> UnitEngine::StoredFile(std::uint16_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_model.StoredFile(id);
}

std::vector<SimDelete> UnitEngine::Deletes() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Deletes();
}

std::optional<std::array<std::uint8_t, 32>> UnitEngine::LastParamsPayload() const
{
    std::lock_guard lock(m_mutex);
    return m_model.LastParamsPayload();
}

std::vector<SimFileEntry> UnitEngine::FileTable() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config().files;
}

int UnitEngine::LinkState() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config().linkState;
}

int UnitEngine::PoiCount() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config().poiCount;
}

std::size_t UnitEngine::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::size_t UnitEngine::RequestCount(int command) const
{
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    // Counts every recorded request of that command, bad checksums included.
    for (const auto& r : m_requests) {
        count += r.command == command ? 1 : 0;
    }
    return count;
}

std::size_t UnitEngine::ReplyCount(int command) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_replyCounts.find(command);
    // Only replies actually sent count; a command never answered gives 0.
    return it == m_replyCounts.end() ? 0 : it->second;
}

std::size_t UnitEngine::FrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

bool UnitEngine::WaitForInputs(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // True when count inputs have been handled since construction before the timeout runs out;
    // ResetLine does not reset this count.
    return m_activity.wait_for(lock, timeout, [&] { return m_inputsDone >= count; });
}

}  // namespace vsim
