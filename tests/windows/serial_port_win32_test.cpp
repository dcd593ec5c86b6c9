// The COM port backend against a simulated unit. scripts/windows-test.sh runs vek-sim on
// pseudo-terminals that wine shows as COM ports and names them here:
//   VEK_TEST_SIM_PORT   a unit that answers (replies held back 100 ms), storing received files
//   VEK_TEST_SIM_FLASH  that unit's flash folder, as a Windows path
//   VEK_TEST_CUT_PORT   a unit that pulls its plug after the first data frame of a transfer
//   VEK_TEST_FILE_PORT  a COM name that leads to a plain file
#include "device/serial_port_win32.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/serial_comm.h"
#include "protocol/checksum.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Bound on every wait for the unit in these tests, so that a fault fails instead of hanging.
constexpr auto kTestWaitBound = 5s;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

#define REQUIRE_ENV(var, name)                                                  \
    const std::string var = Env(name);                                          \
    if (var.empty()) {                                                          \
        GTEST_SKIP() << name " is not set; scripts/windows-test.sh sets it up"; \
    }

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Reads what the unit sends up to and including the first CR LF, the way the link's reader
// reads: short reads with the link's read time-out. `text` is what was already read of it.
std::string ReadSentence(SerialPort& port, std::string text = {})
{
    std::array<std::uint8_t, CSerialComm::kChunkSize> chunk{};
    const auto deadline = Clock::now() + kTestWaitBound;
    while (!text.ends_with("\r\n") && Clock::now() < deadline) {
        const int n = port.Read(chunk.data(), static_cast<int>(chunk.size()), kReadTimeout);
        if (n < 0) {
            break;
        }
        text.append(chunk.begin(), chunk.begin() + n);
    }
    return text;
}

bool ChecksumMatches(const std::string& sentence)
{
    const std::size_t star = sentence.find('*');
    if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || star + 3 > sentence.size()) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(sentence.data());
    const unsigned value = std::stoul(sentence.substr(star + 1, 2), nullptr, 16);
    return CalcXorChecksum(bytes, 1, static_cast<int>(star)) == value;
}

// The port as the link sees it, remembering the errors of failed reads and writes, which the
// link itself only counts as failed attempts, and what the port still reported once the link had
// cleared its error.
class ObservedPort final : public SerialPort {
public:
    SerialError Open(const std::string& name) override { return m_port.Open(name); }
    void Close() override { m_port.Close(); }
    bool IsOpen() const override { return m_port.IsOpen(); }
    bool WaitForInput(std::chrono::milliseconds timeout) override { return m_port.WaitForInput(timeout); }
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override
    {
        const int n = m_port.Read(buffer, size, timeout);
        if (n < 0) {
            readError.store(m_port.LastError());
        }
        return n;
    }
    bool Write(const std::uint8_t* data, int size) override
    {
        const bool ok = m_port.Write(data, size);
        if (!ok) {
            writeError.store(m_port.LastError());
        }
        return ok;
    }
    void PurgeTransmit() override { m_port.PurgeTransmit(); }
    void ClearError() override
    {
        m_port.ClearError();
        errorAfterClear.store(m_port.LastError());
    }
    SerialError LastError() const override { return m_port.LastError(); }

    std::atomic<SerialError> readError{SerialError::None};
    std::atomic<SerialError> writeError{SerialError::None};
    std::atomic<SerialError> errorAfterClear{SerialError::None};

private:
    WinSerialPort m_port;
};

// --- names ---------------------------------------------------------------------------------------

TEST(ComPortNames, ListedNamesBecomeDevicePaths)
{
    struct Case {
        const char* name;
        const char* path;
        const char* port;  // canonical name, "" for none
    };
    const Case cases[] = {
        {"COM7", "\\\\.\\COM7", "COM7"},
        {"COM10", "\\\\.\\COM10", "COM10"},
        {"com3", "\\\\.\\com3", "COM3"},
        {"\\\\.\\COM12", "\\\\.\\COM12", "COM12"},
        {"", "", ""},
        {"COM", "\\\\.\\COM", ""},
        {"COM0", "\\\\.\\COM0", ""},
        {"COM07", "\\\\.\\COM07", ""},
        {"COM7a", "\\\\.\\COM7a", ""},
        {"LPT1", "\\\\.\\LPT1", ""},
        {"ttyACM0", "\\\\.\\ttyACM0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SerialDevicePath(c.name), c.path) << c.name;
        EXPECT_EQ(ComPortName(c.name), c.port) << c.name;
    }
    EXPECT_EQ(PortNumberOf("COM7"), 7);
}

TEST(ComPortNames, HintsSpeakOfThePortInWindowsTerms)
{
    EXPECT_NE(SerialErrorHint(SerialError::Busy, "COM7").find("close the other program that uses COM7"),
              std::string::npos);
    EXPECT_NE(SerialErrorHint(SerialError::NotFound, "COM7").find("Device Manager"), std::string::npos);
    EXPECT_NE(SerialErrorHint(SerialError::PermissionDenied, "COM7").find("COM7"), std::string::npos);
    EXPECT_NE(SerialErrorHint(SerialError::Unplugged, "COM7").find("plug"), std::string::npos);
    EXPECT_TRUE(SerialErrorHint(SerialError::None, "COM7").empty());
}

TEST(ComPortOpen, NamesThatLeadToNoSerialPortAreNotFound)
{
    std::vector<std::string> names = {"COM199", "", "COM0", "LPT1", "C:\\windows\\win.ini", "\\\\.\\NUL", "ttyACM0"};
    if (const std::string filePort = Env("VEK_TEST_FILE_PORT"); !filePort.empty()) {
        names.push_back(filePort);  // exists, but is a plain file
    } else {
        ADD_FAILURE() << "VEK_TEST_FILE_PORT is not set; scripts/windows-test.sh sets it up";
    }
    for (const std::string& name : names) {
        WinSerialPort port;
        EXPECT_EQ(port.Open(name), SerialError::NotFound) << name;
        EXPECT_FALSE(port.IsOpen()) << name;
        EXPECT_EQ(port.LastError(), SerialError::NotFound) << name;
    }
}

TEST(ComPortOpen, ClosedPortRefusesIoAndClosingTwiceIsHarmless)
{
    WinSerialPort port;
    port.Close();
    port.Close();
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(port.Read(buffer.data(), static_cast<int>(buffer.size()), kReadTimeout), -1);
    EXPECT_EQ(port.LastError(), SerialError::NotOpen);
    port.ClearError();
    EXPECT_FALSE(port.Write(buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_EQ(port.LastError(), SerialError::NotOpen);
    port.PurgeTransmit();
    EXPECT_EQ(port.NativeHandle(), INVALID_HANDLE_VALUE);
}

// --- the port against the simulated unit ---------------------------------------------------------

class SimPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_name = Env("VEK_TEST_SIM_PORT");
        if (m_name.empty()) {
            GTEST_SKIP() << "VEK_TEST_SIM_PORT is not set; scripts/windows-test.sh sets it up";
        }
        ASSERT_EQ(m_port.Open(m_name), SerialError::None) << m_name;
    }

    bool Send(const std::string& text)
    {
        const Bytes bytes = ToBytes(text);
        return m_port.Write(bytes.data(), static_cast<int>(bytes.size()));
    }

    std::string m_name;
    WinSerialPort m_port;
};

TEST_F(SimPortTest, CommandRoundTrip)
{
    ASSERT_TRUE(Send("$PROY113,0*3B\r\n"));
    const std::string reply = ReadSentence(m_port);
    EXPECT_TRUE(reply.starts_with("$LOG113,1,")) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n")) << reply;
    EXPECT_TRUE(ChecksumMatches(reply)) << reply;
    EXPECT_EQ(m_port.LastError(), SerialError::None);
}

// The unit answers 100 ms after the request: the read is waiting when the first byte arrives and
// returns with it, not at the end of its time-out.
TEST_F(SimPortTest, ReadReturnsWhenTheFirstByteArrivesDuringTheWait)
{
    constexpr auto kLongWait = 4000ms;
    constexpr auto kWellBeforeItsEnd = 2000ms;
    ASSERT_TRUE(Send("$PROY113,0*3B\r\n"));
    std::array<std::uint8_t, 64> buffer{};
    const auto start = Clock::now();
    const int n = m_port.Read(buffer.data(), static_cast<int>(buffer.size()), kLongWait);
    const auto waited = Clock::now() - start;
    ASSERT_GT(n, 0);
    EXPECT_EQ(buffer[0], '$');
    EXPECT_LT(waited, kWellBeforeItsEnd);
    const std::string reply = ReadSentence(m_port, std::string(buffer.begin(), buffer.begin() + n));
    EXPECT_TRUE(reply.starts_with("$LOG113,1,")) << reply;
}

TEST_F(SimPortTest, ReadReturnsZeroAfterWaitingOutItsTimeout)
{
    constexpr auto kQuietBeforehand = 300ms;  // longer than the unit's 100 ms reply delay
    constexpr auto kWait = 200ms;
    constexpr auto kShortestWait = 150ms;
    std::array<std::uint8_t, 64> buffer{};
    // A late reply to an earlier test may still come in; it is read first.
    const auto drainUntil = Clock::now() + kTestWaitBound;
    while (m_port.Read(buffer.data(), static_cast<int>(buffer.size()), kQuietBeforehand) > 0 &&
           Clock::now() < drainUntil) {
    }
    const auto start = Clock::now();
    EXPECT_EQ(m_port.Read(buffer.data(), static_cast<int>(buffer.size()), kWait), 0);
    // Returning early would turn the link's reader into a busy loop; only that is checked here.
    EXPECT_GE(Clock::now() - start, kShortestWait);
    EXPECT_EQ(m_port.LastError(), SerialError::None);
}

TEST_F(SimPortTest, LineIs115200And8N1WithoutFlowControl)
{
    const HANDLE handle = m_port.NativeHandle();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(::GetCommState(handle, &dcb));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fParity);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fErrorChar);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_FALSE(dcb.fAbortOnError);
    // DTR and RTS control are not checked: wine reads them back as enabled whatever was set.

    // A read returns at once with what is queued, even with nothing: no ReadFile waits for the unit,
    // so none can hold up a write on the handle, whose I/O Windows serialises. A write ends within
    // 1000 ms.
    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(::GetCommTimeouts(handle, &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1000u);
}

std::size_t CountLinkReplies(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find("$LOG113,1,"); at != std::string::npos; at = text.find("$LOG113,1,", at + 1)) {
        ++count;
    }
    return count;
}

// The reader waits for the unit the way the link's reader does, while another thread writes:
// every request goes out during the waits, and each wait ends with the unit's reply.
TEST_F(SimPortTest, RequestsGoOutWhileAnotherThreadWaitsForInput)
{
    constexpr std::size_t kRequests = 5;
    constexpr auto kOneWait = 1000ms;
    std::string received;
    std::thread reader([&] {
        std::array<std::uint8_t, CSerialComm::kChunkSize> chunk{};
        const auto deadline = Clock::now() + kTestWaitBound;
        while (CountLinkReplies(received) < kRequests && Clock::now() < deadline) {
            if (!m_port.WaitForInput(kOneWait)) {
                continue;
            }
            const int n = m_port.Read(chunk.data(), static_cast<int>(chunk.size()), 0ms);
            if (n < 0) {
                break;
            }
            received.append(chunk.begin(), chunk.begin() + n);
        }
    });
    std::size_t written = 0;
    for (std::size_t i = 0; i < kRequests; ++i) {
        written += Send("$PROY113,0*3B\r\n") ? 1 : 0;
    }
    reader.join();
    EXPECT_EQ(written, kRequests);
    EXPECT_EQ(CountLinkReplies(received), kRequests) << received;
    EXPECT_EQ(m_port.LastError(), SerialError::None);
}

// Only one program may talk to the unit: a second open is refused while the first holds the port,
// by its listed name and by its device path, and the port is free again once it is closed. (Other
// programs are kept out by the Windows port drivers; wine lets them in.)
TEST_F(SimPortTest, PortIsExclusiveUntilClosed)
{
    for (const std::string& name : {m_name, SerialDevicePath(m_name)}) {
        WinSerialPort second;
        EXPECT_EQ(second.Open(name), SerialError::Busy) << name;
        EXPECT_FALSE(second.IsOpen());
        EXPECT_EQ(second.LastError(), SerialError::Busy);
    }
    ASSERT_TRUE(Send("$PROY113,0*3B\r\n"));
    EXPECT_TRUE(ReadSentence(m_port).starts_with("$LOG113,1,"));

    m_port.Close();
    WinSerialPort second;
    ASSERT_EQ(second.Open(m_name), SerialError::None);
    second.Close();
    ASSERT_EQ(m_port.Open(m_name), SerialError::None);
}

TEST_F(SimPortTest, OpeningAnOpenPortReopensIt)
{
    ASSERT_EQ(m_port.Open(m_name), SerialError::None);
    ASSERT_TRUE(Send("$PROY113,0*3B\r\n"));
    EXPECT_TRUE(ReadSentence(m_port).starts_with("$LOG113,1,"));
}

// --- the link over the port ----------------------------------------------------------------------

class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_name = Env("VEK_TEST_SIM_PORT");
        m_flash = Env("VEK_TEST_SIM_FLASH");
        if (m_name.empty() || m_flash.empty()) {
            GTEST_SKIP() << "VEK_TEST_SIM_PORT and VEK_TEST_SIM_FLASH are not set; scripts/windows-test.sh sets them";
        }
        ASSERT_TRUE(m_link.Open(m_name)) << DescribeSerialError(m_link.LastOpenError());
    }
    void TearDown() override { m_link.Close(); }

    void UsePacketSize(int size) { m_link.SetPacketSize(size); }

    std::string m_name;
    fs::path m_flash;
    CSerialComm m_link;
};

TEST_F(SimLinkTest, PrimitivesReadWhatTheUnitReports)
{
    EXPECT_TRUE(m_link.SetCmd113());
    EXPECT_EQ(m_link.GetCmd113(), 1);
    const std::optional<DeviceInfo> info = m_link.SendCmd108(1);
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->firmwareVersion.empty());
}

// A file of every byte value, 64 times over, reaches the unit's flash byte for byte: nothing on
// the way translates, swallows (XON/XOFF, error replacement) or loses a byte.
TEST_F(SimLinkTest, SixteenKiBOfEveryByteValueArriveIntact)
{
    Bytes file(16 * 1024);
    for (std::size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(i);
    }
    TempDir dir;
    WriteBytes(dir / "FF02.bin", file);  // the unit knows the file by its name: id 0xFF02
    const fs::path stored = m_flash / "FF02.bin";
    std::error_code ec;
    fs::remove(stored, ec);

    UsePacketSize(8192);
    ASSERT_TRUE(m_link.SendFile(dir / "FF02.bin"));
    EXPECT_EQ(ReadBytes(stored), file);
}

// A port that notes the priority of the thread that waits for its input: the link's reader.
class PriorityNotingPort final : public SerialPort {
public:
    SerialError Open(const std::string&) override
    {
        m_open = true;
        return SerialError::None;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool WaitForInput(std::chrono::milliseconds) override
    {
        readerPriority.store(::GetThreadPriority(::GetCurrentThread()));
        std::this_thread::sleep_for(1ms);
        return false;
    }
    int Read(std::uint8_t*, int, std::chrono::milliseconds) override { return 0; }
    bool Write(const std::uint8_t*, int) override { return true; }
    void PurgeTransmit() override {}
    void ClearError() override {}
    SerialError LastError() const override { return SerialError::None; }

    std::atomic<int> readerPriority{THREAD_PRIORITY_ERROR_RETURN};

private:
    std::atomic<bool> m_open{false};
};

// Replies wait for the reader, so it runs at the highest priority of a normal process.
TEST(LinkReader, RunsAtTheHighestPriority)
{
    auto noting = std::make_unique<PriorityNotingPort>();
    PriorityNotingPort& port = *noting;
    CSerialComm link({}, std::move(noting));
    ASSERT_TRUE(link.Open("noted"));
    const auto deadline = Clock::now() + kTestWaitBound;
    while (port.readerPriority.load() == THREAD_PRIORITY_ERROR_RETURN && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    link.Close();
    EXPECT_EQ(port.readerPriority.load(), THREAD_PRIORITY_HIGHEST);
}

// The unit pulls its plug in the middle of a transfer: the link's reads and writes then fail
// with Unplugged, and the port is gone.
TEST(UnpluggedUnit, ReadsAndWritesFailWithUnplugged)
{
    REQUIRE_ENV(name, "VEK_TEST_CUT_PORT");
    auto observed = std::make_unique<ObservedPort>();
    ObservedPort& port = *observed;
    CSerialComm link({}, std::move(observed));
    ASSERT_TRUE(link.Open(name)) << DescribeSerialError(link.LastOpenError());
    link.SetPacketSize(8192);

    TempDir dir;
    WriteBytes(dir / "FF00.bin", Bytes(20000, 'x'));  // two frames: the plug goes after the first
    EXPECT_FALSE(link.SendFile(dir / "FF00.bin"));

    // The reader thread keeps polling the dead port; it sees the hang-up within a few cycles.
    constexpr auto kPollInterval = 50ms;
    const auto deadline = Clock::now() + kTestWaitBound;
    while (port.readError.load() != SerialError::Unplugged && Clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    EXPECT_EQ(port.readError.load(), SerialError::Unplugged);
    EXPECT_EQ(link.GetCmd113(), 0);
    EXPECT_EQ(port.writeError.load(), SerialError::Unplugged);
    // The link clears the port's error after a failed write; that the unit went away stays known.
    EXPECT_EQ(port.errorAfterClear.load(), SerialError::Unplugged);
    EXPECT_EQ(port.LastError(), SerialError::Unplugged);
    link.Close();

    WinSerialPort again;
    EXPECT_EQ(again.Open(name), SerialError::NotFound);
}

}  // namespace
