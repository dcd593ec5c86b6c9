#include "tools/sim/vek_simulator.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vsim {
namespace {

// Large enough to take a whole 16 KiB frame and the sentence after it in one read.
constexpr std::size_t kReadChunk = 64 * 1024;
// A reply the PC does not read within this time is given up (its reader is not running).
constexpr std::chrono::milliseconds kReplyWriteTimeout{1000};
// The master reports an error while nobody holds the slave open; look again after this pause
// instead of spinning on it.
constexpr std::chrono::milliseconds kHangupRetry{20};

}  // namespace

VekSimulator::VekSimulator(SimConfig config) : UnitEngine(std::move(config)) {}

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
    m_lineCut = false;
    ResetLine();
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
            Receive(chunk, static_cast<std::size_t>(got));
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

void VekSimulator::SendToPc(const std::string& bytes)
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
            return;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_stop) {
            return;
        }
        pollfd fds[2] = {{m_pty.Master(), POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(left.count()));
        if (m_stop) {
            return;
        }
    }
}

bool VekSimulator::Pause(std::chrono::milliseconds delay)
{
    const auto deadline = std::chrono::steady_clock::now() + delay;
    while (!m_stop && !m_cutRequested) {
        // Rounded up: a pause must never end before its time, or a late reply would come early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    }
}

}  // namespace vsim
