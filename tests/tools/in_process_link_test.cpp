// The serial link against the simulated unit inside the test process: through its port object
// the unit must look to the link as it does on a real line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "device/serial_comm.h"
#include "support/temp_dir.h"
#include "tools/sim/in_process_unit.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Bounds every wait on the unit so that a silent one fails a test instead of hanging it.
constexpr std::chrono::milliseconds kBound{3000};
// Long enough to see that nothing is waiting to be read.
constexpr std::chrono::milliseconds kNothingMore{10};
// Packet size given to the link once it is open; the 20000-byte file sent below is expected in
// three frames, as ceil(20000 / 8192) = 3 gives.
constexpr int kPacketSize = 8192;

// Each test starts from a fresh simulated unit with a two-entry file table and a link already open
// on the unit's own port object, so no real serial line is involved.
class InProcessLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsim::SimConfig config;
        config.deviceId = "VK5A0012345";
        // Table entries as {id, value}: index 1 is 0xFF00 with 7 and index 2 is 0xFF01 with 8,
        // which SendCmd995(2) reads back.
        config.files = {{0xFF00, 7}, {0xFF01, 8}};
        m_unit = std::make_unique<vsim::InProcessUnit>(config);
        // The link talks through the port object the unit hands out; no progress callback is set.
        m_serial = std::make_unique<CSerialComm>(TransferProgressFn{}, m_unit->MakePort());
        ASSERT_TRUE(m_serial->Open(m_unit->PortName()));
        m_serial->SetPacketSize(kPacketSize);
    }

    fs::path MakeFile(const std::string& name, std::size_t size)
    {
        Bytes bytes(size);
        // Seeded by the size, so a file's bytes are the same on every run.
        std::mt19937 random(static_cast<unsigned>(size));
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        const fs::path path = m_dir / name;
        WriteBytes(path, bytes);
        return path;
    }

    // The unit has dealt with everything the link sent it, late replies included.
    void WaitUntilUnitIsIdle() { ASSERT_TRUE(m_unit->WaitForInputs(m_unit->RequestCount(), kBound)); }

    // Declared first, so it is removed last, after the link and the unit are gone.
    TempDir m_dir{"vek-in-process"};
    std::unique_ptr<vsim::InProcessUnit> m_unit;
    std::unique_ptr<CSerialComm> m_serial;  // goes before the unit whose port it holds
};

TEST_F(InProcessLink, PrimitivesGetTheUnitsAnswers)
{
    // The link state reads 0 until SetCmd113 sets it, then 1.
    EXPECT_EQ(m_serial->GetCmd113(), 0);
    EXPECT_TRUE(m_serial->SetCmd113());
    EXPECT_EQ(m_serial->GetCmd113(), 1);
    const std::optional<DeviceInfo> identity = m_serial->SendCmd108(2);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->deviceId, "VK5A0012345");
    // Table indexes start at 1, so 2 is the second entry.
    const std::optional<DeviceFileEntry> entry = m_serial->SendCmd995(2);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, 0xFF01u);
    EXPECT_EQ(entry->value, 8u);
}

TEST_F(InProcessLink, AFileLandsInTheUnitsFlashUnderItsId)
{
    const fs::path file = MakeFile("0002.bin", 20000);
    ASSERT_TRUE(m_serial->SendFile(file));
    // Stored byte for byte under 0x0002, the number its name spells.
    EXPECT_EQ(m_unit->StoredFile(0x0002), ReadBytes(file));
    EXPECT_EQ(m_unit->FrameCount(), 3u);
    // The new file takes the third table place, after the two configured entries.
    const std::optional<DeviceFileEntry> entry = m_serial->SendCmd995(3);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, 0x0002u);
    EXPECT_NE(entry->value, 0u);
}

TEST_F(InProcessLink, APrimitiveWithoutRepliesFailsAfterItsAttempts)
{
    // droppedReplies lists which replies to that command the unit drops, counting from 1; requests
    // is how many requests of that command the unit must have seen.
    struct Case {
        const char* name;
        int command;
        std::vector<int> droppedReplies;
        std::function<bool(CSerialComm&)> call;
        bool succeeds;
        std::size_t requests;
    };
    const Case cases[] = {
        {"link query, one reply lost", 113, {1}, [](CSerialComm& s) { return s.SetCmd113(); }, true, 2},
        {"link query, both lost", 113, {1, 2}, [](CSerialComm& s) { return s.GetCmd113() != 0; }, false, 2},
        {"file table, single attempt", 995, {1}, [](CSerialComm& s) { return s.SendCmd995(1).has_value(); }, false, 1},
    };
    // With the state at 1, a GetCmd113 that gets its reply returns nonzero, so the second case
    // fails only through the lost replies.
    m_unit->SetLinkState(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Request counts build up over the cases, so each case measures its own difference.
        const std::size_t before = m_unit->RequestCount(c.command);
        for (int nth : c.droppedReplies) {
            m_unit->Faults().DropReply(c.command, nth);
        }
        EXPECT_EQ(c.call(*m_serial), c.succeeds);
        EXPECT_EQ(m_unit->RequestCount(c.command) - before, c.requests);
        // Clears this case's drops so they cannot reach the next case.
        m_unit->Faults().Clear();
    }
}

TEST_F(InProcessLink, ADelayedReplyBecomesReadableOnlyAfterItsDelay)
{
    m_unit->SetReplyDelay(200ms);
    EXPECT_EQ(m_serial->GetCmd113(), 0) << "within the 1000 ms wait";
    EXPECT_EQ(m_unit->RequestCount(113), 1u);
    m_unit->SetReplyDelay(0ms);

    // The file table query waits 1000 ms once: a reply held back longer comes too late.
    m_unit->Faults().DelayReplies(995, 1500ms, 1);
    EXPECT_FALSE(m_serial->SendCmd995(1));
    // Lets the unit finish, late reply included, before the next query; that query must still get
    // its own entry 0xFF01, not the stale answer for index 1, 0xFF00.
    WaitUntilUnitIsIdle();
    EXPECT_EQ(m_unit->ReplyCount(995), 1u) << "the unit did answer, late";
    const std::optional<DeviceFileEntry> entry = m_serial->SendCmd995(2);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, 0xFF01u);
}

TEST_F(InProcessLink, AnUnpluggedUnitFailsTheLinkUntilPluggedBackWithItsFlash)
{
    const fs::path kept = MakeFile("0003.bin", 100);
    ASSERT_TRUE(m_serial->SendFile(kept));
    ASSERT_TRUE(m_serial->SetCmd113());

    // The unit goes away in the middle of a transfer.
    m_unit->Faults().DisconnectAfterFrames(1);
    // DisconnectAfterFrames(1) lets the first of the three frames through and then unplugs the
    // unit.
    EXPECT_FALSE(m_serial->SendFile(MakeFile("0004.bin", 20000)));
    EXPECT_TRUE(m_unit->Disconnected());
    // A dead link answers the query with 0, as a unit with link state 0 would.
    EXPECT_EQ(m_serial->GetCmd113(), 0);
    m_serial->Close();

    auto port = m_unit->MakePort();
    EXPECT_EQ(port->Open(m_unit->PortName()), SerialError::NotFound) << "no port while unplugged";
    m_unit->Reconnect();
    ASSERT_TRUE(m_serial->Open(m_unit->PortName()));
    EXPECT_EQ(m_serial->GetCmd113(), 1);
    // Flash survives the unplug: the earlier file is intact and the interrupted one was never
    // stored.
    EXPECT_EQ(m_unit->StoredFile(0x0003), ReadBytes(kept));
    EXPECT_FALSE(m_unit->StoredFile(0x0004).has_value());
}

TEST_F(InProcessLink, AnOpenPortDiesWithTheUnplugAndStaysDead)
{
    m_serial->Close();
    auto port = m_unit->MakePort();
    // A raw port opened directly, so its errors can be read without the link in between; the link
    // is closed first, as the unit's port opens only once.
    ASSERT_EQ(port->Open(m_unit->PortName()), SerialError::None);
    m_unit->Disconnect();
    std::uint8_t byte = '$';
    EXPECT_EQ(port->Read(&byte, 1, kNothingMore), -1);
    EXPECT_EQ(port->LastError(), SerialError::Unplugged);
    // Cleared so that the Unplugged after Write is its own, not left over from the Read.
    port->ClearError();
    EXPECT_FALSE(port->Write(&byte, 1));
    EXPECT_EQ(port->LastError(), SerialError::Unplugged);
    m_unit->Reconnect();
    // Reconnecting does not revive a handle from before the unplug; only a fresh Open does.
    EXPECT_EQ(port->Read(&byte, 1, kNothingMore), -1) << "a handle from before the unplug";
    EXPECT_EQ(port->Open(m_unit->PortName()), SerialError::None);
    // 0 means nothing arrived within kNothingMore, unlike -1 for a failed port.
    EXPECT_EQ(port->Read(&byte, 1, kNothingMore), 0);
}

TEST_F(InProcessLink, OpensOnlyItsOwnNameAndOnlyOnce)
{
    // Any name but the unit's own is NotFound.
    EXPECT_FALSE(m_serial->Open("ttyACM0"));
    EXPECT_EQ(m_serial->LastOpenError(), SerialError::NotFound);
    ASSERT_TRUE(m_serial->Open(m_unit->PortName()));
    auto second = m_unit->MakePort();
    // A second port on the same unit is Busy while the link holds it, and opens once the link
    // closes.
    EXPECT_EQ(second->Open(m_unit->PortName()), SerialError::Busy);
    m_serial->Close();
    EXPECT_EQ(second->Open(m_unit->PortName()), SerialError::None);
}

TEST_F(InProcessLink, ReadsHandOutAtMostTheAskedBytes)
{
    m_serial->Close();
    auto port = m_unit->MakePort();
    ASSERT_EQ(port->Open(m_unit->PortName()), SerialError::None);
    // The query as framed bytes; 3B is its checksum over the bytes between '$' and '*'.
    const std::string request = "$PROY113,0*3B\r\n";
    ASSERT_TRUE(port->Write(reinterpret_cast<const std::uint8_t*>(request.data()), static_cast<int>(request.size())));
    constexpr int kAsked = 4;
    std::string reply;
    // Reads in chunks of at most 4 bytes until the line feed, so the 16-byte reply takes at least
    // four reads; no read may return more than asked.
    while (reply.find('\n') == std::string::npos) {
        std::uint8_t chunk[kAsked + 1] = {};
        const int n = port->Read(chunk, kAsked, kBound);
        ASSERT_GE(n, 1) << "after " << reply;
        ASSERT_LE(n, kAsked);
        reply.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(reply, "$LOG113,1,0*76\r\n");
    std::uint8_t more = 0;
    // Nothing follows the reply.
    EXPECT_EQ(port->Read(&more, 1, kNothingMore), 0);
}

}  // namespace
