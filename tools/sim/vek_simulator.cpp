#include "tools/sim/vek_simulator.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tools/sim/sim_sentence.h"

namespace vsim {
namespace {

constexpr int kCmdFormat = 997;
constexpr int kCmdTransfer = 999;
// Large enough to take a whole 16 KiB frame and the sentence after it in one read.
constexpr std::size_t kReadChunk = 64 * 1024;
// A reply the PC does not read within this time is given up (its reader is not running).
constexpr std::chrono::milliseconds kReplyWriteTimeout{1000};
// The master reports an error while nobody holds the slave open; look again after this pause
// instead of spinning on it.
constexpr std::chrono::milliseconds kHangupRetry{20};

}  // namespace

VekSimulator::VekSimulator(SimConfig config) : m_model(std::move(config)) {}

VekSimulator::~VekSimulator()
{
    Stop();
}

bool VekSimulator::Start(std::string* error)
{
    if (IsRunning()) {
        if (error)
            *error = "already running";
        return false;
    }
    if (!m_pty.Open(error)) {
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = "pipe2 failed";
        m_pty.Close();
        return false;
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];
    m_stop = false;
    m_cutRequested = false;
    m_cutOnNextInput = false;
    m_lineCut = false;
    m_reader = RequestReader{};
    m_thread = std::thread([this] { Run(); });
    return true;
}

void VekSimulator::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        Wake();
        m_thread.join();
    }
    m_pty.Close();
    for (int* fd : {&m_wakeRead, &m_wakeWrite}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

std::string VekSimulator::SlavePath() const
{
    return m_pty.SlavePath();
}

void VekSimulator::Disconnect()
{
    m_cutRequested = true;
    Wake();
}

void VekSimulator::Wake()
{
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeWrite, &byte, 1);
    }
}

void VekSimulator::SetTrace(TraceFn trace)
{
    m_trace = std::move(trace);
}

void VekSimulator::Trace(const std::string& line) const
{
    if (m_trace) {
        m_trace(line);
    }
}

void VekSimulator::Run()
{
    pollfd fds[2] = {{m_pty.Master(), POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    bool hungUp = false;
    while (!m_stop && !m_cutRequested) {
        const int timeout = hungUp ? static_cast<int>(kHangupRetry.count()) : -1;
        const int ready = ::poll(hungUp ? &fds[1] : fds, hungUp ? 1 : 2, timeout);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (hungUp) {
            hungUp = false;  // try the master again
            continue;
        }
        if (ready <= 0 || (fds[1].revents & POLLIN)) {
            continue;  // the loop condition looks at the flags the wake-up was about
        }
        if (fds[0].revents & POLLIN) {
            hungUp = !ReadAvailable();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hungUp = true;
        }
        ProcessInputs();
    }
    if (m_cutRequested && !m_stop) {
        CutLine();
    }
}

// Reads everything the master holds; false when it reports the slave side gone.
bool VekSimulator::ReadAvailable()
{
    std::uint8_t chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(m_pty.Master(), chunk, sizeof chunk);
        if (got > 0) {
            m_reader.Append(chunk, static_cast<std::size_t>(got));
            if (static_cast<std::size_t>(got) < sizeof chunk) {
                return true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void VekSimulator::ProcessInputs()
{
    if (m_cutOnNextInput && m_reader.Buffered() > 0) {
        CutLine();
        return;
    }
    while (!m_stop && !m_lineCut) {
        std::optional<SimInput> input;
        {
            std::lock_guard lock(m_mutex);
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
        InputDone();
        if (m_cutRequested) {
            CutLine();
        }
    }
}

void VekSimulator::InputDone()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_inputsDone;
    }
    m_activity.notify_all();
}

void VekSimulator::HandleRequest(SimRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({request.command, request.text, request.checksumOk});
    }
    Trace("-> " + request.text);
    if (!request.checksumOk) {
        Trace("!! bad checksum, ignored");
        return;
    }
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
        if (!Pause(formatting)) {
            return;
        }
    }
    std::optional<std::string> reply;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        reply = m_model.Answer(request, m_faults.Refusals());
        delay = m_model.Config().replyDelay;
    }
    if (reply) {
        SendReply(request.command, *reply, delay);
    }
}

void VekSimulator::HandleFrame(const SimFrame& frame)
{
    if (!m_faults.AdmitFrame()) {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({frame.data.size(), frame.xorOk, false});
        return;
    }
    const SimFaults::FrameFate fate = m_faults.NextFrame();
    std::string reply;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        reply = m_model.AnswerFrame(frame, fate.refuse);
        delay = m_model.Config().replyDelay;
        m_frames.push_back({frame.data.size(), frame.xorOk, frame.xorOk && !fate.refuse});
    }
    if (m_trace) {
        Trace("-> frame of " + std::to_string(frame.data.size()) + " bytes, XOR " + (frame.xorOk ? "ok" : "bad") +
              (fate.refuse ? " (refused by fault)" : ""));
    }
    SendReply(kCmdTransfer, reply, delay);
    if (fate.disconnectAfter) {
        // Closing the master now would throw away the reply before the PC has read it; the PC's
        // next bytes show that it has.
        Trace("!! line is cut when the PC sends anything more");
        m_cutOnNextInput = true;
    }
}

void VekSimulator::SendReply(int command, const std::string& reply, std::chrono::milliseconds delay)
{
    const SimFaults::ReplyFate fate = m_faults.NextReply(command);
    if (fate.drop) {
        Trace("!! dropped " + Printable(reply));
        return;
    }
    if (!Pause(delay + fate.delay)) {
        return;
    }
    const std::string sent = fate.corrupt ? WithBadChecksum(reply) : reply;
    WriteAll(sent);
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(Printable(sent));
        ++m_replyCounts[command];
    }
    Trace("<- " + Printable(sent));
}

bool VekSimulator::WriteAll(const std::string& bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + kReplyWriteTimeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_pty.Master(), bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_stop) {
            return false;
        }
        pollfd fds[2] = {{m_pty.Master(), POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(left.count()));
        if (m_stop) {
            return false;
        }
    }
    return true;
}

// Waits without reading; false when the unit is being stopped or unplugged meanwhile.
bool VekSimulator::Pause(std::chrono::milliseconds delay)
{
    const auto deadline = std::chrono::steady_clock::now() + delay;
    while (!m_stop && !m_cutRequested) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        pollfd wake{m_wakeRead, POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(left.count()));
    }
    return false;
}

void VekSimulator::CutLine()
{
    m_cutRequested = true;  // also ends the reading loop, which must not poll a closed descriptor
    if (!m_lineCut.exchange(true)) {
        m_pty.Close();
        m_activity.notify_all();
    }
}

SimConfig VekSimulator::Config() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config();
}

void VekSimulator::UpdateConfig(const std::function<void(SimConfig&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_model.Config());
}

void VekSimulator::SetMainFirmware(std::string version)
{
    UpdateConfig([&](SimConfig& c) { c.mainFirmware = std::move(version); });
}

void VekSimulator::SetLegacy(bool legacy)
{
    UpdateConfig([&](SimConfig& c) { c.legacy = legacy; });
}

void VekSimulator::SetLinkState(int state)
{
    UpdateConfig([&](SimConfig& c) { c.linkState = state; });
}

void VekSimulator::SetFiles(std::vector<SimFileEntry> files)
{
    UpdateConfig([&](SimConfig& c) { c.files = std::move(files); });
}

void VekSimulator::SetReplyDelay(std::chrono::milliseconds delay)
{
    UpdateConfig([&](SimConfig& c) { c.replyDelay = delay; });
}

void VekSimulator::SetFormatDelay(std::chrono::milliseconds delay)
{
    UpdateConfig([&](SimConfig& c) { c.formatDelay = delay; });
}

std::vector<SimRequestRecord> VekSimulator::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<SimFrameRecord> VekSimulator::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<std::string> VekSimulator::Replies() const
{
    std::lock_guard lock(m_mutex);
    return m_replies;
}

std::vector<std::uint16_t> VekSimulator::FilesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_model.FilesReceived();
}

std::optional<std::vector<std::uint8_t>> VekSimulator::StoredFile(std::uint16_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_model.StoredFile(id);
}

std::vector<SimDelete> VekSimulator::Deletes() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Deletes();
}

std::optional<std::array<std::uint8_t, 32>> VekSimulator::LastParamsPayload() const
{
    std::lock_guard lock(m_mutex);
    return m_model.LastParamsPayload();
}

std::vector<SimFileEntry> VekSimulator::FileTable() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config().files;
}

int VekSimulator::LinkState() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config().linkState;
}

int VekSimulator::PoiCount() const
{
    std::lock_guard lock(m_mutex);
    return m_model.Config().poiCount;
}

std::size_t VekSimulator::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::size_t VekSimulator::RequestCount(int command) const
{
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const auto& r : m_requests) {
        count += r.command == command ? 1 : 0;
    }
    return count;
}

std::size_t VekSimulator::ReplyCount(int command) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_replyCounts.find(command);
    return it == m_replyCounts.end() ? 0 : it->second;
}

std::size_t VekSimulator::FrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

bool VekSimulator::WaitForInputs(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_activity.wait_for(lock, timeout, [&] { return m_inputsDone >= count; });
}

}  // namespace vsim
