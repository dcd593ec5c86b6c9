// The send-and-wait primitives and the file transfer against the simulated unit inside the
// process (the POSIX port itself is tested against a pseudo-terminal in serial_port_test.cpp).
#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>

#include "device/serial_comm.h"
#include "device/transfer_file_id.h"
#include "support/temp_dir.h"
#include "tools/sim/in_process_unit.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test gets a fresh simulated unit with firmware "2.4.1", a device id and a three-entry file
// table, a CSerialComm opened on it, and a scratch folder named by process id and test name, so
// that concurrent runs and different tests never share files.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsim::SimConfig config;
        config.mainFirmware = "2.4.1";
        config.deviceId = "VK5A0012345";
        // SendCmd995 lists this table by 1-based index: index 2 gives {0xFF01, 8}, and index 4 is
        // past the end.
        config.files = {{0xFF00, 7}, {0xFF01, 8}, {0xFF02, 9}};
        StartUnit(config);
        m_dir = fs::temp_directory_path() /
            ("vek-link-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }

    void TearDown() override
    {
        // The link goes first because its port came from the simulator's MakePort; the unit it
        // talks to is released after it.
        m_serial.reset();
        m_sim.reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(m_dir, ec);
    }

    void StartUnit(const vsim::SimConfig& config)
    {
        // The old link is dropped before the unit it was made from is replaced.
        m_serial.reset();
        m_sim = std::make_unique<vsim::InProcessUnit>(config);
        m_serial = std::make_unique<CSerialComm>(
            [this](std::int64_t done, std::int64_t total) {
                // The hook is copied under the lock and called after the lock is released, so a
                // test may swap it while a transfer runs and a hook that takes m_progressMutex
                // cannot deadlock.
                std::function<void()> hook;
                {
                    std::lock_guard<std::mutex> lock(m_progressMutex);
                    m_progress.emplace_back(done, total);
                    hook = m_onProgress;
                }
                if (hook) {
                    hook();
                }
            },
            m_sim->MakePort());
        // An ASSERT inside a void helper only leaves StartUnit: the failure is recorded, but the
        // calling test goes on.
        ASSERT_TRUE(m_serial->Open(m_sim->PortName()));
    }

    fs::path MakeFile(const std::string& name, std::size_t size)
    {
        std::vector<char> bytes(size);
        // Seeded from the size, so a given size always yields the same bytes; size 0 yields an
        // empty file.
        std::mt19937 random(static_cast<unsigned>(size));
        for (char& b : bytes) {
            b = static_cast<char>(random());
        }
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    }

    // Sets how many bytes each data frame carries, which decides the header counts that Headers
    // reports.
    void UsePacketSize(int size) { m_serial->SetPacketSize(size); }

    // Header sentences the unit received, as "size x count".
    std::vector<std::string> Headers()
    {
        std::vector<std::string> headers;
        for (const auto& request : m_sim->Requests()) {
            int type = 0, id = 0, size = 0, count = 0;
            // Only type-1 sentences are counted; for example, 20000 bytes at 8192 give the headers
            // "8192x2" and "3616x1".
            if (std::sscanf(request.text.c_str(), "$PROY999,%d,%d,%d,%d", &type, &id, &size, &count) == 4 &&
                type == 1) {
                headers.push_back(std::to_string(size) + "x" + std::to_string(count));
            }
        }
        return headers;
    }

    std::unique_ptr<vsim::InProcessUnit> m_sim;
    std::unique_ptr<CSerialComm> m_serial;
    std::mutex m_progressMutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_progress;
    // Lets a test act in the middle of a transfer, such as shrinking the file being sent.
    std::function<void()> m_onProgress;  // called after each progress report, on the transferring thread
    fs::path m_dir;
};

// The link belongs to the thread that opened it: a request or a close from another thread is a
// fault of the program's, stopped where it happens rather than racing the owner's waits.
TEST_F(LinkTest, AnotherThreadThanTheOpenersIsStopped)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Runs the given use on a new thread and joins it, so the link is touched from a thread other
    // than the one that opened it.
    const auto fromAnotherThread = [this](const std::function<void(CSerialComm&)>& use) {
        std::thread other([this, &use] { use(*m_serial); });
        other.join();
    };
    // The death test's child must stop with this message for both a request and a Close.
    EXPECT_DEATH(fromAnotherThread([](CSerialComm& link) { link.SendCmd108(Cmd108::kItemMainFirmware); }),
                 "serial link used from a thread");
    EXPECT_DEATH(fromAnotherThread([](CSerialComm& link) { link.Close(); }), "serial link used from a thread");
    // Once closed by its owner, the next run may open it on a thread of its own.
    m_serial->Close();
    // After the owner closes it, the thread that opens the link next can use it and close it.
    fromAnotherThread([this](CSerialComm& link) {
        EXPECT_TRUE(link.Open(m_sim->PortName()));
        EXPECT_TRUE(link.SendCmd108(Cmd108::kItemMainFirmware).has_value());
        link.Close();
    });
}

TEST_F(LinkTest, PrimitivesReadWhatTheUnitReports)
{
    // Before SetCmd113 the unit reports link state 0, and afterwards 1.
    EXPECT_EQ(m_serial->GetCmd113(), 0);
    EXPECT_TRUE(m_serial->SetCmd113());
    EXPECT_EQ(m_serial->GetCmd113(), 1);

    // Item 1 returns the firmware version and item 2 the device id set in SetUp.
    const std::optional<DeviceInfo> firmware = m_serial->SendCmd108(1);
    ASSERT_TRUE(firmware.has_value());
    EXPECT_EQ(firmware->firmwareVersion, "2.4.1");
    const std::optional<DeviceInfo> identity = m_serial->SendCmd108(2);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->deviceId, "VK5A0012345");

    const std::optional<DeviceFileEntry> entry = m_serial->SendCmd995(2);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, 0xFF01u);
    EXPECT_EQ(entry->value, 8u);
    EXPECT_FALSE(m_serial->SendCmd995(4)) << "beyond the table";

    EXPECT_TRUE(m_serial->SendCmd996(0xFF02, 9));
    EXPECT_FALSE(m_serial->SendCmd996(0xFF00, 8)) << "value 8 is FF01's: the echo cannot match";
    EXPECT_TRUE(m_serial->SendCmd109());
    EXPECT_TRUE(m_serial->SendCmd997());
}

// The settings include out-of-range values, such as a 255 camera limit, alarm 30:75 and road alert
// 9, so the payload shows them bounded.
TEST_F(LinkTest, ParametersReachTheUnitBoundedInWireOrder)
{
    DeviceSettings settings;
    settings.utcOffsetHalfHours = -16;
    settings.amMode = 3;
    settings.amSpeedLimit = 140;
    settings.cameraSpeedLimit = 255;
    settings.deviceId = "ABC";
    settings.functionType = 2;
    settings.speedCompensation = -5;
    settings.roadAlert = 9;
    settings.alarmHour = 30;
    settings.alarmMinute = 75;
    settings.criticalAlert = 4;
    ASSERT_TRUE(m_serial->SetDeviceParams(settings));
    const auto payload = m_sim->LastParamsPayload();
    ASSERT_TRUE(payload.has_value());
    // The first 20 bytes are the id field, "ABC" padded with zeros, and the last 12 are the
    // remaining fields in wire order.
    const std::array<std::uint8_t, 32> expected = {'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0,  0, 0,
                                                   0,   0,   0,   0, 1, 2, 6, 0, 2, 0x85, 0x90, 1, 0, 30, 0, 50};
    EXPECT_EQ(*payload, expected);
}

TEST_F(LinkTest, LegacyParameterWriteSendsRawPayloadWithoutAlerts)
{
    m_serial->SetLegacyFormat(true);
    DeviceSettings settings;
    settings.utcOffsetHalfHours = 16;
    settings.amMode = 2;
    settings.amSpeedLimit = 60;
    settings.cameraSpeedLimit = 100;
    settings.deviceId = std::string(20, 'X');
    settings.functionType = 1;
    settings.speedCompensation = 3;
    settings.roadAlert = 1;
    settings.alarmHour = 7;
    settings.alarmMinute = 30;
    settings.criticalAlert = 1;
    ASSERT_TRUE(m_serial->SetDeviceParams(settings));
    const auto payload = m_sim->LastParamsPayload();
    ASSERT_TRUE(payload.has_value());
    // In the legacy format the 20-character id is not sent: the first 24 bytes stay zero.
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ((*payload)[static_cast<std::size_t>(i)], 0) << "byte " << i;
    }
    EXPECT_EQ((*payload)[26], 0x10);
    EXPECT_EQ((*payload)[29], 60);
}

TEST_F(LinkTest, AMissedReplyIsAskedForAgainUpToTheAttemptCount)
{
    m_sim->SetLinkState(1);
    // The second argument counts replies from now, so 1 drops the next reply to 113.
    m_sim->Faults().DropReply(113, 1);
    // The first reply is lost and the repeated request is answered, which makes two requests.
    EXPECT_EQ(m_serial->GetCmd113(), 1);
    EXPECT_EQ(m_sim->RequestCount(113), 2u);

    m_sim->Faults().DropReply(113, 1);
    m_sim->Faults().DropReply(113, 2);
    // Both attempts lose their reply, so the result falls back to 0 with four requests counted in
    // total.
    EXPECT_EQ(m_serial->GetCmd113(), 0);
    EXPECT_EQ(m_sim->RequestCount(113), 4u);

    m_sim->Faults().DropReply(995, 1);
    EXPECT_FALSE(m_serial->SendCmd995(1));
    EXPECT_EQ(m_sim->RequestCount(995), 1u) << "the listing query has a single attempt";
}

TEST_F(LinkTest, ARefusedLinkRequestFailsAfterTwoAttempts)
{
    // With the link refused, SetCmd113 gives up after its second request.
    m_sim->Faults().SetRefuseLink(true);
    EXPECT_FALSE(m_serial->SetCmd113());
    EXPECT_EQ(m_sim->RequestCount(113), 2u);
}

TEST_F(LinkTest, ALateReplyDoesNotAnswerTheNextQuery)
{
    // The reply to index 1 is held 1.5 s, longer than the query waits.
    m_sim->Faults().DelayReplies(995, 1500ms, 1);
    EXPECT_FALSE(m_serial->SendCmd995(1));
    std::this_thread::sleep_for(1000ms);  // the late reply to index 1 is in by now
    const std::optional<DeviceFileEntry> entry = m_serial->SendCmd995(3);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, 0xFF02u);
    // If the late reply had answered this query, the result would have been index 1's {0xFF00, 7}.
    EXPECT_EQ(entry->value, 9u);
}

// One file transfer: the file size, the packet size, and the headers expected as "size x count".
struct TransferCase {
    std::size_t size;
    int packet;
    std::vector<std::string> headers;
};

TEST_F(LinkTest, FilesArriveByteExactWithTheAnnouncedFrames)
{
    // Traced: 20000 = 2×8192 + 3616; 16384 is exactly two frames with no empty tail; an empty file
    // sends no header; 1131400 = 100×11264 + 5000.
    const TransferCase cases[] = {
        {20000, 8192, {"8192x2", "3616x1"}},
        {16384, 8192, {"8192x2"}},
        {0, 8192, {}},
        {1126400 + 5000, 11264, {"11264x100", "5000x1"}},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes at " + std::to_string(c.packet));
        // A fresh unit per case keeps Requests, and so Headers, limited to this case.
        StartUnit({});
        {
            std::lock_guard<std::mutex> lock(m_progressMutex);
            m_progress.clear();
        }
        UsePacketSize(c.packet);
        const fs::path file = MakeFile("FF02.bin", c.size);
        ASSERT_TRUE(m_serial->SendFile(file));
        EXPECT_EQ(Headers(), c.headers);
        // The id 0xFF02 comes from the file name "FF02.bin".
        const auto stored = m_sim->StoredFile(0xFF02);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, ReadBytes(file));
        std::lock_guard<std::mutex> lock(m_progressMutex);
        ASSERT_FALSE(m_progress.empty());
        // The last report names the file's size; its first figure is the unit's last count, which
        // an empty file leaves as the previous file's.
        EXPECT_EQ(m_progress.back().second, static_cast<int>(c.size));
        if (c.size > 0) {
            EXPECT_EQ(m_progress.back().first, static_cast<int>(c.size));
        }
    }
}

TEST_F(LinkTest, AFrameRefusedOnceIsSentAgain)
{
    UsePacketSize(8192);
    // Frame 2 of three is refused once and sent again: 3 + 1 = 4 frames.
    m_sim->Faults().RefuseFrame(2, 1);
    const fs::path file = MakeFile("FF00.bin", 20000);
    ASSERT_TRUE(m_serial->SendFile(file));
    EXPECT_EQ(m_sim->FrameCount(), 4u);
    EXPECT_EQ(*m_sim->StoredFile(0xFF00), ReadBytes(file));
}

TEST_F(LinkTest, AFrameRefusedTwiceFailsTheTransferButTheEndIsStillSent)
{
    UsePacketSize(8192);
    // The first frame is refused twice, so a second frame is counted and the transfer stops.
    m_sim->Faults().RefuseFrame(1, 2);
    EXPECT_FALSE(m_serial->SendFile(MakeFile("FF00.bin", 20000)));
    EXPECT_EQ(m_sim->FrameCount(), 2u);
    // The end sentence still goes out, carrying the file id 65280 = 0xFF00.
    EXPECT_NE(m_sim->Requests().back().text.find("$PROY999,2,65280"), std::string::npos);
}

TEST_F(LinkTest, AFrameWithoutReplyIsNotRepeated)
{
    UsePacketSize(8192);
    // Replies to 999 from now: start, header, first frame.
    m_sim->Faults().DropReply(999, 3);
    EXPECT_FALSE(m_serial->SendFile(MakeFile("FF00.bin", 20000)));
    // Unlike a refusal, a frame that gets no reply is not sent again, so only one frame is
    // counted.
    EXPECT_EQ(m_sim->FrameCount(), 1u);
}

TEST_F(LinkTest, ARefusedStartSendsNothingElse)
{
    UsePacketSize(8192);
    m_sim->Faults().DropReply(999, 1);
    m_sim->Faults().DropReply(999, 2);
    EXPECT_FALSE(m_serial->SendFile(MakeFile("FF00.bin", 100)));
    // The start sentence is tried twice; with both replies dropped, no header or frame follows.
    EXPECT_EQ(m_sim->RequestCount(999), 2u);
    EXPECT_EQ(m_sim->FrameCount(), 0u);
}

// A local file that cannot be sent: a name for the trace, a builder that makes the bad path in the
// scratch folder, and the failure expected.
struct LocalFileCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
    TransferFailure failure;
};

// A file that cannot be sent is found before the start sentence: the unit hears nothing of it, and
// the link says that the file was at fault, not the unit.
TEST_F(LinkTest, AFileThatCannotBeSentSendsNothingAndIsNamedAsLocal)
{
    const LocalFileCase cases[] = {
        {"missing", [](const fs::path& dir) { return dir / "0001.bin"; }, TransferFailure::FileNotOpened},
        {"a folder",
         [](const fs::path& dir) {
             // A directory under a transfer-style name is not a regular file.
             fs::create_directories(dir / "0002.bin");
             return dir / "0002.bin";
         },
         TransferFailure::NotRegularFile},
        // Opening a FIFO for reading would wait for a writer for ever.
        {"a FIFO",
         [](const fs::path& dir) {
             const fs::path fifo = dir / "0003.bin";
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         TransferFailure::NotRegularFile},
        {"more bytes than the unit can count",
         [](const fs::path& dir) {
             const fs::path big = dir / "0004.bin";
             std::ofstream(big, std::ios::binary).put('x');
             // 0x80000000 is 2147483648 bytes, one more than the largest signed 32-bit value.
             fs::resize_file(big, std::uintmax_t{0x80000000});  // sparse: nothing is written
             return big;
         },
         TransferFailure::FileTooLarge},
    };
    UsePacketSize(8192);
    for (const LocalFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One unit serves every case, so the test compares counts taken before and after each
        // attempt.
        const std::size_t before = m_sim->RequestCount(999);
        EXPECT_FALSE(m_serial->SendFile(c.make(m_dir)));
        EXPECT_EQ(m_serial->LastTransferFault().failure, c.failure);
        EXPECT_TRUE(m_serial->LastTransferFault().LocalFile());
        EXPECT_EQ(m_sim->RequestCount(999), before) << "not even a start sentence";
    }
    // A good send afterwards resets the recorded fault to None, so a local fault does not carry
    // over to the next transfer.
    EXPECT_TRUE(m_serial->SendFile(MakeFile("0005.bin", 10)));
    EXPECT_EQ(m_serial->LastTransferFault().failure, TransferFailure::None);
}

TEST_F(LinkTest, AMissingFileIsToldInTheSystemsWords)
{
    UsePacketSize(8192);
    // The id is given as an argument, and the missing path yields the system's own text for
    // ENOENT.
    EXPECT_FALSE(m_serial->SendFileAs(0xFF00, m_dir / "missing.bin"));
    EXPECT_EQ(m_serial->LastTransferFault().systemText, std::strerror(ENOENT));
}

// Another program cuts the file while it goes: the transfer fails instead of sending it short and
// reporting success.
TEST_F(LinkTest, AFileCutDuringItsTransferFails)
{
    // The file is 1131400 bytes at 11264 per frame: one cut lands exactly after 100 full frames,
    // the other 100 bytes into the last frame.
    for (const std::uintmax_t cutTo : {std::uintmax_t{1126400}, std::uintmax_t{1126400 + 100}}) {
        SCOPED_TRACE(cutTo);
        StartUnit({});
        UsePacketSize(11264);
        const fs::path file = MakeFile("FF02.bin", 1126400 + 5000);
        {
            std::lock_guard<std::mutex> lock(m_progressMutex);
            // Runs on the transferring thread: the first report cuts the file, and later reports
            // find it already short and do nothing.
            m_onProgress = [file, cutTo] {
                std::error_code ec;
                if (fs::file_size(file, ec) > cutTo) {
                    fs::resize_file(file, cutTo);
                }
            };
        }
        EXPECT_FALSE(m_serial->SendFile(file));
        EXPECT_EQ(m_serial->LastTransferFault().failure, TransferFailure::FileShrank);
        EXPECT_TRUE(m_serial->LastTransferFault().LocalFile());
        EXPECT_NE(m_sim->Requests().back().text.find("$PROY999,2,65282"), std::string::npos) << "the end is sent";
        std::lock_guard<std::mutex> lock(m_progressMutex);
        // The hook is cleared before the next case builds its own.
        m_onProgress = nullptr;
        for (const auto& [done, total] : m_progress) {
            // Every report keeps the opening size as the total, even after the cut.
            EXPECT_EQ(total, 1126400 + 5000) << "the size the file had when it was opened";
        }
    }
}

// A kernel file that refuses to be read: regular, with a size, and every read fails.
std::optional<fs::path> UnreadableFile()
{
    std::error_code ec;
    // The error_code overloads make a missing /sys end the loop and yield nullopt instead of
    // throwing.
    for (const fs::directory_entry& device : fs::directory_iterator("/sys/devices", ec)) {
        const fs::path candidate = device.path() / "power" / "autosuspend_delay_ms";
        std::ifstream in(candidate, std::ios::binary);
        char c = 0;
        // A candidate must open, fail a one-byte read, and still be a regular file.
        if (in && !in.read(&c, 1) && fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

TEST_F(LinkTest, AReadErrorIsToldOnceAndNothingIsSent)
{
    const std::optional<fs::path> unreadable = UnreadableFile();
    // Hosts without such a sysfs file skip the test instead of failing it.
    if (!unreadable) {
        GTEST_SKIP() << "no sysfs file that fails to read here";
    }
    const fs::path link = m_dir / "0001.bin";
    // The link's hex name gives the transfer id 1 while its reads hit the sysfs file.
    fs::create_symlink(*unreadable, link);
    std::vector<std::string> told;
    // Collects every error text passed to the callback; the test expects exactly one.
    m_serial->SetTransferErrorCallback([&told](const std::string& text) { told.push_back(text); });
    UsePacketSize(8192);

    EXPECT_FALSE(m_serial->SendFile(link));
    EXPECT_EQ(m_serial->LastTransferFault().failure, TransferFailure::FileReadFailed);
    EXPECT_EQ(told, std::vector<std::string>{m_serial->LastTransferFault().systemText});
    EXPECT_FALSE(told.empty() || told[0].empty());
    // The read error is found before the start sentence, so the unit receives no 999 request.
    EXPECT_EQ(m_sim->RequestCount(999), 0u);
}

TEST_F(LinkTest, TheUnitsFailureIsToldApartFromTheFiles)
{
    UsePacketSize(8192);
    m_sim->Faults().RefuseFrame(1, 2);
    EXPECT_FALSE(m_serial->SendFile(MakeFile("FF00.bin", 20000)));
    // A frame the unit refuses twice is the unit's failure, so LocalFile is false, unlike the file
    // faults above.
    EXPECT_EQ(m_serial->LastTransferFault().failure, TransferFailure::Unit);
    EXPECT_FALSE(m_serial->LastTransferFault().LocalFile());
}

TEST(TransferFileId, TakenFromTheNameAsHexadecimalFrom1ToFFFF)
{
    // Judging by the cases: hexadecimal, an optional 0x and a leading space are accepted; 0 and
    // values above 0xFFFF are rejected.
    const struct {
        std::string path;
        std::optional<int> id;
    } cases[] = {
        {"/tmp/FF00.bin", 0xFF00},
        {"FF02", 0xFF02},
        {"/x/1A.bin", 0x1A},
        {"/a.b/0x12.wav", 0x12},
        {"/x/ 7.bin", 7},
        {"/x/1.bin", 1},
        {"/x/FFFF.bin", 0xFFFF},
        // No number the unit can take.
        {"voice.bin", std::nullopt},
        {"測速照相.bin", std::nullopt},
        {"語音 一.bin", std::nullopt},
        {"hello world.bin", std::nullopt},
        {"/x/0.bin", std::nullopt},
        {"/x/0000.bin", std::nullopt},
        {"/x/10000.bin", std::nullopt},
        {"/x/123456789ABCDEF0123.bin", std::nullopt},
        // At most 49 characters, counted as characters.
        {"/x/" + std::string(45, '1') + ".bin", std::nullopt},
        {"/x/1" +
             [] {
                 // 44 copies of a three-byte UTF-8 character give "1" + 44 + ".bin" = 49
                 // characters but 137 bytes, so a byte count would reject the name.
                 std::string text;
                 for (int i = 0; i < 44; ++i) {
                     text += "語";
                 }
                 return text;
             }() +
             ".bin",
         1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferFileIdFromPath(c.path), c.id) << c.path;
    }
    // 46 + 4 = 50 characters, one over the limit, reported as NameTooLong rather than NoValidId.
    EXPECT_EQ(ReadTransferFileId("/x/" + std::string(46, 'A') + ".bin").problem, FileIdProblem::NameTooLong);
    // 45 + 4 = 49 characters fit, and the leading zeros still read as 1.
    EXPECT_EQ(ReadTransferFileId("/x/" + std::string(44, '0') + "1.bin").id, 1);
    EXPECT_EQ(ReadTransferFileId("/x/hello.bin").problem, FileIdProblem::NoValidId);
}

}  // namespace
