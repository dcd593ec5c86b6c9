// How the reader thread cuts the unit's bytes into sentences for the parser, driven through a
// port whose reads are scripted chunk by chunk.
#include <gtest/gtest.h>

#include <memory>

#include "../protocol/legacy_dates.h"
#include "../protocol/reply_text.h"
#include "device/serial_comm.h"
#include "support/scripted_port.h"
#include "support/serial_comm_access.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kDispatchWait = 2000ms;
constexpr auto kNothingWait = 50ms;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto port = std::make_unique<ScriptedPort>();
        m_port = port.get();
        m_serial = std::make_unique<CSerialComm>(TransferProgressFn{}, std::move(port));
        ASSERT_TRUE(m_serial->Open("scripted"));
    }

    void Feed(const std::string& bytes) { m_port->QueueRead(bytes); }
    ReplyEvent& Event109() { return SerialCommTestAccess::Parser(*m_serial).m_cmd109.m_hReplyEvent; }
    ReplyEvent& Event997() { return SerialCommTestAccess::Parser(*m_serial).m_cmd997.m_hReplyEvent; }
    Cmd108& Info() { return SerialCommTestAccess::Parser(*m_serial).m_cmd108; }

    ScriptedPort* m_port = nullptr;
    std::unique_ptr<CSerialComm> m_serial;
};

TEST_F(ReaderTest, TwoRepliesInOneReadAreBothDispatched)
{
    Feed(ReplyLine("$LOG109,1") + ReplyLine("$LOG997,1,0,0"));
    EXPECT_TRUE(Event109().Wait(kDispatchWait));
    EXPECT_TRUE(Event997().Wait(kDispatchWait));
}

TEST_F(ReaderTest, ReplySplitOverReadsIsHandedOverOnceComplete)
{
    const std::string line = ReplyLine("$LOG109,1");
    Feed(line.substr(0, 4));
    Feed(line.substr(4, 5));
    ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
    EXPECT_FALSE(Event109().Wait(kNothingWait)) << "dispatched before its line end arrived";
    Feed(line.substr(9));
    EXPECT_TRUE(Event109().Wait(kDispatchWait));
    ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
    EXPECT_FALSE(Event109().Wait(kNothingWait)) << "dispatched twice";
}

TEST_F(ReaderTest, StrayBytesAndForeignSentencesAreSkipped)
{
    Feed("noise without a sentence start");
    Feed("xx" + ReplyLine("$LOG109,1"));
    EXPECT_TRUE(Event109().Wait(kDispatchWait));
    Feed("$GPRMC,foo*00\r\n" + ReplyLine("$LOG997,1,0,0"));
    EXPECT_TRUE(Event997().Wait(kDispatchWait));
}

TEST_F(ReaderTest, ReplyRunningAcrossTheRingEndArrivesWhole)
{
    // Junk lines fill the ring up to a few bytes before its end; the reply then wraps round.
    const std::string junkLine(62, 'x');
    int fed = 0;
    while (fed + 64 <= CSerialComm::kRingSize - 6) {
        Feed(junkLine + "\r\n");
        fed += 64;
    }
    ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
    Feed(ReplyLine("$LOG997,1,0,0"));
    EXPECT_TRUE(Event997().Wait(kDispatchWait));
    // And the ring keeps working after the wrap.
    Feed(ReplyLine("$LOG109,1"));
    EXPECT_TRUE(Event109().Wait(kDispatchWait));
}

// Everything up to the ring's last index consumed: the next byte lands at index 0 but nothing
// unconsumed runs across the end, and a reply arriving in two reads is handed over whole.
TEST_F(ReaderTest, ReplyStartingAtIndexZeroAfterAFullyConsumedRingArrivesWhole)
{
    for (const int before : {CSerialComm::kRingSize - 1, CSerialComm::kRingSize - 2}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(m_serial->Open("scripted"));
        // The first byte after opening is stored at index 1, so `before` bytes end at index `before`.
        int fed = 0;
        while (fed < before) {
            const int line = std::min(64, before - fed);
            Feed(std::string(static_cast<std::size_t>(line - 2), 'x') + "\r\n");
            fed += line;
        }
        ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
        const std::string reply = ReplyLine("$LOG997,1,0,0");
        Feed(reply.substr(0, 6));
        ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
        Feed(reply.substr(6));
        EXPECT_TRUE(Event997().Wait(kDispatchWait));
    }
}

TEST_F(ReaderTest, ABadChecksumDoesNotStopLaterReads)
{
    Feed("$LOG109,1*62\r\n");
    ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
    EXPECT_FALSE(Event109().Wait(kNothingWait));
    Feed(ReplyLine("$LOG109,1"));
    EXPECT_TRUE(Event109().Wait(kDispatchWait));
}

TEST_F(ReaderTest, AnEndlessSentenceWithoutLineEndIsDropped)
{
    Feed("$LOG" + std::string(CSerialComm::kSentenceSize + 100, '1'));
    ASSERT_TRUE(m_port->WaitDrained(kDispatchWait));
    Feed(ReplyLine("$LOG109,1"));
    EXPECT_TRUE(Event109().Wait(kDispatchWait));
}

// A legacy unit's date is four raw bytes that may hold CR, LF, "$", "*" or ",": the reply is handed
// over whole however the reads cut it, and the reply after it is not lost.
TEST_F(ReaderTest, LegacyDateRepliesArriveWholeHoweverTheReadsCutThem)
{
    m_serial->SetLegacyFormat(true);
    for (const LegacyDate& date : kLegacyDates) {
        const std::string line = ReplyLine(LegacyDateReplyBody(date, 31));
        for (std::size_t cut = 1; cut < line.size(); ++cut) {
            SCOPED_TRACE(std::string(date.name) + " cut after " + std::to_string(cut));
            Feed(line.substr(0, cut));
            Feed(line.substr(cut) + ReplyLine("$LOG109,1"));
            ASSERT_TRUE(Info().m_hReplyEvent.Wait(kDispatchWait));
            EXPECT_EQ(Info().m_nDbNumber, 31);
            EXPECT_EQ(Info().m_nDbYear, date.year);
            EXPECT_EQ(Info().m_nDbMonth, date.month);
            EXPECT_EQ(Info().m_nDbDay, date.day);
            ASSERT_TRUE(Event109().Wait(kDispatchWait));
        }
    }
}

// The reader's bookkeeping, driven without a thread: after everything up to the ring's last index
// was consumed the ring holds nothing, and the next bytes are the only unconsumed ones.
TEST(SerialCommRing, NothingIsLeftAfterConsumingUpToTheLastIndex)
{
    CSerialComm serial(TransferProgressFn{}, nullptr);
    // The first byte is stored at index 1: these lines end at index 4999 and are all consumed.
    const std::string line = std::string(62, 'x') + "\r\n";
    std::string fill;
    while (fill.size() + line.size() < CSerialComm::kRingSize - 1) {
        fill += line;
    }
    fill += std::string(CSerialComm::kRingSize - 1 - fill.size() - 2, 'y') + "\r\n";
    for (std::size_t done = 0; done < fill.size(); done += CSerialComm::kChunkSize) {
        const std::string chunk = fill.substr(done, CSerialComm::kChunkSize);
        SerialCommTestAccess::ReceiveChunk(serial, reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                           static_cast<int>(chunk.size()));
    }
    ASSERT_EQ(SerialCommTestAccess::WritePos(serial), CSerialComm::kRingSize - 1);
    EXPECT_EQ(SerialCommTestAccess::UnconsumedCount(serial), 0);

    const std::string start = "$LO";
    SerialCommTestAccess::ReceiveChunk(serial, reinterpret_cast<const std::uint8_t*>(start.data()), 3);
    ASSERT_EQ(SerialCommTestAccess::UnconsumedCount(serial), 3);
    EXPECT_EQ(SerialCommTestAccess::Unconsumed(serial, 0), '$');
}

TEST(SerialCommLifecycle, CloseIsHarmlessWhenNothingIsOpenAndTwice)
{
    CSerialComm serial;
    serial.Close();
    serial.Close();
    EXPECT_FALSE(serial.IsOpen());
}

TEST(SerialCommLifecycle, OpeningAMissingPortFailsAndStaysClosed)
{
    CSerialComm serial;
    EXPECT_FALSE(serial.Open("/nonexistent/ttyACM99"));
    EXPECT_EQ(serial.LastOpenError(), SerialError::NotFound);
    EXPECT_FALSE(serial.IsOpen());
    serial.Close();
}

TEST(SerialCommLifecycle, OutOfRangeArgumentsFailWithoutWriting)
{
    auto port = std::make_unique<ScriptedPort>();
    ScriptedPort* raw = port.get();
    CSerialComm serial(TransferProgressFn{}, std::move(port));
    ASSERT_TRUE(serial.Open("scripted"));
    serial.SetPacketSize(8192);
    EXPECT_FALSE(serial.SendCmd108(8));
    EXPECT_FALSE(serial.SendCmd995(0));
    EXPECT_FALSE(serial.SendCmd995(65536));
    EXPECT_FALSE(serial.SendCmd999(1, 0xFF00, 8193, nullptr, 1));
    serial.SetPacketSize(0);
    EXPECT_FALSE(serial.SendFileAs(0xFF00, "/dev/null"));
    EXPECT_TRUE(raw->Written().empty());
}

}  // namespace
