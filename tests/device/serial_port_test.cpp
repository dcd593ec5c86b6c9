#include "device/serial_port.h"

#include <gtest/gtest.h>

#include "../protocol/reply_text.h"
#include "device/serial_comm.h"
#include "support/temp_dir.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Bound on every wait for bytes in these tests, so that a fault fails instead of hanging.
constexpr auto kTestWaitBound = 3s;

// A pseudo-terminal pair: the port under test opens the slave, the test plays the unit on the master.
class PtyPair {
public:
    PtyPair()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            return;
        }
        std::array<char, 128> name{};
        if (::ptsname_r(m_master, name.data(), name.size()) == 0) {
            m_slavePath = name.data();
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return m_master >= 0 && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }

    void CloseMaster()
    {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

    bool Send(const Bytes& bytes) const
    {
        std::size_t done = 0;
        const auto deadline = Clock::now() + kTestWaitBound;
        while (done < bytes.size() && Clock::now() < deadline) {
            const ssize_t put = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return done == bytes.size();
    }

    // What the unit receives: up to `want` bytes, collected until `quiet` passes without any.
    Bytes Receive(std::size_t want, std::chrono::milliseconds quiet = 500ms) const
    {
        Bytes got;
        std::array<std::uint8_t, 4096> chunk{};
        const auto deadline = Clock::now() + kTestWaitBound;
        while (got.size() < want && Clock::now() < deadline) {
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(quiet.count())) <= 0) {
                break;
            }
            const ssize_t n = ::read(m_master, chunk.data(), std::min(chunk.size(), want - got.size()));
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
        return got;
    }

private:
    int m_master = -1;
    std::string m_slavePath;
};

// Collects `want` bytes from the port the way the link's reader does: short reads with the read time-out.
Bytes ReadFromPort(SerialPort& port, std::size_t want)
{
    Bytes got;
    std::array<std::uint8_t, 64> chunk{};
    const auto deadline = Clock::now() + kTestWaitBound;
    while (got.size() < want && Clock::now() < deadline) {
        const int n = port.Read(chunk.data(), static_cast<int>(chunk.size()), kReadTimeout);
        if (n < 0) {
            break;
        }
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    return got;
}

Bytes EveryByteValue()
{
    Bytes bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.Ok()) << "no pseudo-terminal available";
        ASSERT_EQ(m_port->Open(m_pty.SlavePath()), SerialError::None);
    }

    PtyPair m_pty;
    std::unique_ptr<SerialPort> m_port = CreateSerialPort();
};

// Sentences carry CR LF and data frames carry any byte: nothing may be translated, swallowed
// (XON/XOFF, line editing) or echoed back to the unit.
TEST_F(SerialPortTest, EveryByteValueTravelsBothWaysUnchangedAndIsNotEchoed)
{
    const Bytes all = EveryByteValue();

    ASSERT_TRUE(m_pty.Send(all));
    EXPECT_EQ(ReadFromPort(*m_port, all.size()), all);
    EXPECT_TRUE(m_pty.Receive(1, 100ms).empty()) << "the port echoed received bytes";

    ASSERT_TRUE(m_port->Write(all.data(), static_cast<int>(all.size())));
    EXPECT_EQ(m_pty.Receive(all.size()), all);
}

// The link purges the transmit side after every write; after a complete write the bytes may still
// sit in the pty's or the USB driver's buffers on their way to the unit and must not be discarded.
TEST_F(SerialPortTest, PurgeAfterCompleteWriteKeepsALargeFrame)
{
    Bytes frame(11265);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_TRUE(m_port->Write(frame.data(), static_cast<int>(frame.size())));
    m_port->PurgeTransmit();
    EXPECT_EQ(m_pty.Receive(frame.size()), frame);
}

// The unit stops reading: the write gives up within its total limit, and after the purge the port
// still carries the next frame intact.
TEST_F(SerialPortTest, WriteThatCannotDrainTimesOutAndThePortRecovers)
{
    const Bytes flood(1 << 20, 0x55);
    EXPECT_FALSE(m_port->Write(flood.data(), static_cast<int>(flood.size())));
    EXPECT_EQ(m_port->LastError(), SerialError::TimedOut);
    m_port->PurgeTransmit();
    m_port->ClearError();
    EXPECT_EQ(m_port->LastError(), SerialError::None);

    while (!m_pty.Receive(1 << 20, 100ms).empty()) {
    }
    const Bytes next = {'$', 'P', 'R', 'O', 'Y', '\r', '\n'};
    ASSERT_TRUE(m_port->Write(next.data(), static_cast<int>(next.size())));
    EXPECT_EQ(m_pty.Receive(next.size()), next);
}

TEST_F(SerialPortTest, ReadReturnsZeroAfterWaitingOutItsTimeout)
{
    std::array<std::uint8_t, 64> buffer{};
    const auto start = Clock::now();
    EXPECT_EQ(m_port->Read(buffer.data(), static_cast<int>(buffer.size()), 200ms), 0);
    // Returning early would turn the link's reader into a busy loop; only that is checked here.
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_EQ(m_port->LastError(), SerialError::None);
}

TEST_F(SerialPortTest, ReadReturnsWhenTheFirstByteArrivesDuringTheWait)
{
    std::thread unit([this] {
        std::this_thread::sleep_for(100ms);
        m_pty.Send({'$'});
    });
    std::array<std::uint8_t, 64> buffer{};
    const int n = m_port->Read(buffer.data(), static_cast<int>(buffer.size()), 5000ms);
    unit.join();
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buffer[0], '$');
}

TEST_F(SerialPortTest, LineIsRaw8N1At115200WithoutFlowControlOrHangUpOnClose)
{
    // On a pty the master reports the slave's settings.
    termios tio{};
    ASSERT_EQ(::tcgetattr(m_pty.Master(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

// Only one program may talk to the unit: a second open is refused while the first holds the port,
// and the port is free again once it is closed.
TEST_F(SerialPortTest, PortIsExclusiveUntilClosed)
{
    auto second = CreateSerialPort();
    EXPECT_EQ(second->Open(m_pty.SlavePath()), SerialError::Busy);
    EXPECT_FALSE(second->IsOpen());
    EXPECT_EQ(second->LastError(), SerialError::Busy);

    // The terminal itself is marked exclusive (root may still open it, other users may not).
    const int other = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (other >= 0) {
        int exclusive = 0;
        ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_NE(exclusive, 0);
        ::close(other);
    } else {
        EXPECT_EQ(errno, EBUSY);
    }

    const Bytes ping = {'O', 'K'};
    ASSERT_TRUE(m_port->Write(ping.data(), static_cast<int>(ping.size())));
    EXPECT_EQ(m_pty.Receive(ping.size()), ping);

    m_port->Close();
    ASSERT_EQ(second->Open(m_pty.SlavePath()), SerialError::None);
    second->Close();

    // A pty keeps the exclusive mark after close unless it is taken off.
    const int after = ::open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(after, 0);
    int exclusive = 1;
    ASSERT_EQ(::ioctl(after, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(after);
}

TEST_F(SerialPortTest, OpeningAnOpenPortReopensIt)
{
    ASSERT_EQ(m_port->Open(m_pty.SlavePath()), SerialError::None);
    const Bytes ping = {'A'};
    ASSERT_TRUE(m_port->Write(ping.data(), 1));
    EXPECT_EQ(m_pty.Receive(1), ping);
}

TEST_F(SerialPortTest, ClosedPortRefusesIoAndClosingTwiceIsHarmless)
{
    m_port->Close();
    m_port->Close();
    EXPECT_FALSE(m_port->IsOpen());

    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(m_port->Read(buffer.data(), static_cast<int>(buffer.size()), kReadTimeout), -1);
    EXPECT_EQ(m_port->LastError(), SerialError::NotOpen);
    m_port->ClearError();
    EXPECT_FALSE(m_port->Write(buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_EQ(m_port->LastError(), SerialError::NotOpen);
    m_port->PurgeTransmit();
}

// Pulling the cable hangs the line up; a pty whose master closed behaves the same way.
TEST_F(SerialPortTest, UnpluggedUnitFailsReadsAndWrites)
{
    m_pty.CloseMaster();

    std::array<std::uint8_t, 64> buffer{};
    EXPECT_EQ(m_port->Read(buffer.data(), static_cast<int>(buffer.size()), kReadTimeout), -1);
    EXPECT_EQ(m_port->LastError(), SerialError::Unplugged);

    m_port->ClearError();
    const Bytes ping = {'$'};
    EXPECT_FALSE(m_port->Write(ping.data(), 1));
    EXPECT_EQ(m_port->LastError(), SerialError::Unplugged);

    m_port->Close();
    EXPECT_FALSE(m_port->IsOpen());
}

// A write that fails because the unit went away is followed by ClearError in the link. That must
// not forget why: the run then tells the user that the unit was unplugged. Later failures on the
// dead line do not hide it either; only opening the port again starts afresh.
TEST_F(SerialPortTest, AnUnpluggedLineStaysUnpluggedAfterClearErrorUntilReopened)
{
    m_pty.CloseMaster();
    const Bytes ping = {'$'};
    EXPECT_FALSE(m_port->Write(ping.data(), 1));
    ASSERT_EQ(m_port->LastError(), SerialError::Unplugged);

    m_port->PurgeTransmit();
    m_port->ClearError();
    EXPECT_EQ(m_port->LastError(), SerialError::Unplugged);

    std::array<std::uint8_t, 8> buffer{};
    m_port->Close();
    EXPECT_EQ(m_port->Read(buffer.data(), static_cast<int>(buffer.size()), kReadTimeout), -1);
    EXPECT_EQ(m_port->LastError(), SerialError::Unplugged) << "a later failure hid the unplug";

    PtyPair other;
    ASSERT_TRUE(other.Ok());
    ASSERT_EQ(m_port->Open(other.SlavePath()), SerialError::None);
    EXPECT_EQ(m_port->LastError(), SerialError::None);
}

// Waiting for input takes none of it: what arrived is there for the next read. The wait ends when
// bytes arrive or the line hangs up, and otherwise after its time-out.
TEST_F(SerialPortTest, WaitForInputEndsWithInputOrHangUpAndTakesNothing)
{
    EXPECT_FALSE(m_port->WaitForInput(50ms)) << "nothing was sent";

    std::thread unit([this] {
        std::this_thread::sleep_for(100ms);
        m_pty.Send({'$', 'L'});
    });
    const bool arrived = m_port->WaitForInput(kTestWaitBound);
    unit.join();
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(m_port->WaitForInput(0ms)) << "the bytes are still queued";
    EXPECT_EQ(ReadFromPort(*m_port, 2), (Bytes{'$', 'L'}));

    m_pty.CloseMaster();
    EXPECT_TRUE(m_port->WaitForInput(kTestWaitBound));
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(m_port->Read(buffer.data(), static_cast<int>(buffer.size()), 0ms), -1);
    EXPECT_EQ(m_port->LastError(), SerialError::Unplugged);
}

// A port that answers every request with a reply for command 109 and records how it is read: a
// read that is asked to wait could hold a port that serialises its I/O against the next write.
class RecordingPort final : public SerialPort {
public:
    SerialError Open(const std::string&) override
    {
        m_open = true;
        return SerialError::None;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool WaitForInput(std::chrono::milliseconds timeout) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_input.empty()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(timeout, 1ms));
        return false;
    }
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++reads;
        if (timeout > 0ms) {
            ++waitingReads;
        }
        int n = 0;
        for (; n < size && !m_input.empty(); ++n) {
            buffer[n] = m_input.front();
            m_input.pop_front();
        }
        return n;
    }
    bool Write(const std::uint8_t*, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string reply = ReplyLine("$LOG109,1");
        m_input.insert(m_input.end(), reply.begin(), reply.end());
        return true;
    }
    void PurgeTransmit() override {}
    void ClearError() override {}
    SerialError LastError() const override { return SerialError::None; }

    std::atomic<int> reads{0};
    std::atomic<int> waitingReads{0};

private:
    std::mutex m_mutex;
    std::deque<std::uint8_t> m_input;
    std::atomic<bool> m_open{false};
};

TEST(SerialPortContract, TheLinksReaderWaitsForInputOutsideItsReads)
{
    auto recording = std::make_unique<RecordingPort>();
    RecordingPort& port = *recording;
    CSerialComm link({}, std::move(recording));
    ASSERT_TRUE(link.Open("recorded"));
    EXPECT_TRUE(link.SendCmd109());
    link.Close();
    EXPECT_GT(port.reads.load(), 0);
    EXPECT_EQ(port.waitingReads.load(), 0);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SerialPortOpen, PathsThatAreNoSerialPortAreNotFound)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::filesystem::path file = dir.Path() / "plain_file";
    {
        std::ofstream(file) << "x";
    }
    const std::string paths[] = {(dir.Path() / "ttyACM9").string(), file.string(), dir.Path().string()};
    for (const std::string& path : paths) {
        auto port = CreateSerialPort();
        EXPECT_EQ(port->Open(path), SerialError::NotFound) << path;
        EXPECT_FALSE(port->IsOpen()) << path;
        EXPECT_EQ(port->LastError(), SerialError::NotFound) << path;
    }
}

// Listed names resolve inside VEK_DEV_DIR, so a folder of links to ptys stands in for /dev.
TEST(SerialPortOpen, ListedNameOpensThroughTheDeviceFolder)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    std::error_code ec;
    std::filesystem::create_symlink(pty.SlavePath(), dir.Path() / "ttyACM3", ec);
    ASSERT_FALSE(ec);
    ScopedEnv env("VEK_DEV_DIR", dir.Path().c_str());

    auto port = CreateSerialPort();
    ASSERT_EQ(port->Open("ttyACM3"), SerialError::None);
    const Bytes ping = {'$', 'L', 'O', 'G'};
    ASSERT_TRUE(port->Write(ping.data(), static_cast<int>(ping.size())));
    EXPECT_EQ(pty.Receive(ping.size()), ping);

    // The link and the pty path are the same port.
    auto direct = CreateSerialPort();
    EXPECT_EQ(direct->Open(pty.SlavePath()), SerialError::Busy);
}

TEST(SerialDevicePath, ResolvesListedNamesAndKeepsPaths)
{
    struct Case {
        const char* devDir;  // nullptr: unset
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "ttyACM0", "/dev/ttyACM0"},
        {"", "ttyACM0", "/dev/ttyACM0"},
        {nullptr, "/dev/pts/5", "/dev/pts/5"},
        {"/tmp/vek-devs", "ttyACM0", "/tmp/vek-devs/ttyACM0"},
        {"/tmp/vek-devs/", "ttyUSB1", "/tmp/vek-devs/ttyUSB1"},
        {"/tmp/vek-devs", "/dev/pts/5", "/dev/pts/5"},
        {"/tmp/vek-devs", "pts/5", "pts/5"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("VEK_DEV_DIR", c.devDir);
        EXPECT_EQ(SerialDevicePath(c.name), c.expected)
            << "VEK_DEV_DIR=" << (c.devDir ? c.devDir : "(unset)") << " name=" << c.name;
    }
}

TEST(PortNumberOf, TakesTheTrailingDigits)
{
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"ttyACM7", 7},
        {"ttyACM10", 10},
        {"ttyS0", 0},
        {"COM5", 5},
        {"tty07", 7},
        {"/dev/ttyUSB3", 3},
        {"ttyACM", -1},
        {"", -1},
        {"ttyACM1a", -1},
        {"12", 12},
        {"ttyACM2147483647", 2147483647},
        {"ttyACM2147483648", -1},
        {"ttyACM99999999999999999999", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumberOf(c.name), c.expected) << c.name;
    }
}

}  // namespace
