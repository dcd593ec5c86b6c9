// The replug step: which unit it watches, its prompts, its pauses, and who may end it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/serial_comm.h"
#include "support/recording_view.h"
#include "run/replug_sequence.h"
#include "update/update_presenter.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ports = std::vector<std::string>;
using Seen = ReplugWatch::Seen;

// Short periods with the proportions of the real ones (500 ms looks, 1000 ms after the unit went,
// 500 + 500 ms after it came back).
const ReplugTiming kTiming{20ms, 40ms, 20ms, 20ms};

// What discovery lists look by look, on a bench with other units and serial devices. Names that
// are not units' ports are never listed by discovery, so a foreign serial device shows only as
// ports that never change.
struct WatchCase {
    const char* what;
    std::string port;
    std::vector<Ports> looks;
    std::vector<Seen> seen;
    std::string backOn;
};

TEST(ReplugWatchTest, FollowsTheFailedUnitWhateverElseIsListed)
{
    const WatchCase cases[] = {
        {"alone, back on its own name",
         "ttyACM0",
         {{"ttyACM0"}, {}, {}, {"ttyACM0"}},
         {Seen::There, Seen::Gone, Seen::Gone, Seen::Back},
         "ttyACM0"},
        {"another unit stays listed all the time",
         "ttyACM7",
         {{"ttyACM3", "ttyACM7"}, {"ttyACM3"}, {"ttyACM3"}, {"ttyACM3", "ttyACM7"}},
         {Seen::There, Seen::Gone, Seen::Gone, Seen::Back},
         "ttyACM7"},
        {"back in another socket under another name",
         "COM7",
         {{"COM3", "COM7"}, {"COM3"}, {"COM3", "COM8"}},
         {Seen::There, Seen::Gone, Seen::Back},
         "COM8"},
        {"the other unit is unplugged meanwhile: that is no return",
         "ttyACM7",
         {{"ttyACM3", "ttyACM7"}, {"ttyACM3"}, {}, {"ttyACM3"}, {"ttyACM3", "ttyACM7"}},
         {Seen::There, Seen::Gone, Seen::Gone, Seen::Gone, Seen::Back},
         "ttyACM7"},
        {"moved to another socket between two looks",
         "COM7",
         {{"COM3", "COM7"}, {"COM3", "COM9"}, {"COM3", "COM9"}},
         {Seen::There, Seen::Gone, Seen::Back},
         "COM9"},
        {"its old name wins over a unit plugged in at the same time",
         "ttyACM7",
         {{"ttyACM7"}, {}, {"ttyACM2", "ttyACM7"}},
         {Seen::There, Seen::Gone, Seen::Back},
         "ttyACM7"},
        {"opened by its device path",
         "/dev/ttyACM7",
         {{"ttyACM7"}, {}, {"ttyACM7"}},
         {Seen::There, Seen::Gone, Seen::Back},
         "ttyACM7"},
        {"never listed (a pseudo-terminal): gone at once, back when a unit port appears",
         "/dev/pts/5",
         {{"ttyACM3"}, {"ttyACM3"}, {"ttyACM3", "ttyACM4"}},
         {Seen::Gone, Seen::Gone, Seen::Back},
         "ttyACM4"},
        {"never seen gone",
         "ttyACM7",
         {{"ttyACM7"}, {"ttyACM3", "ttyACM7"}, {"ttyACM7"}},
         {Seen::There, Seen::There, Seen::There},
         "ttyACM7"},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReplugWatch watch(c.port);
        ASSERT_EQ(c.looks.size(), c.seen.size());
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            EXPECT_EQ(watch.Look(c.looks[i]), c.seen[i]) << "look " << i;
        }
        EXPECT_EQ(watch.Port(), c.backOn);
    }
}

// Discovery as the replug step sees it, scripted: each look takes the next listing (the last one
// repeats), and when each look happened is recorded.
struct ScriptedBench {
    std::mutex mutex;
    std::vector<PortScan> script;
    std::size_t next = 0;
    std::vector<Clock::time_point> looks;

    void Set(std::vector<PortScan> listings)
    {
        std::lock_guard<std::mutex> lock(mutex);
        script = std::move(listings);
        next = 0;
    }

    PortScan Look()
    {
        std::lock_guard<std::mutex> lock(mutex);
        looks.push_back(Clock::now());
        const PortScan scan = script.at(std::min(next, script.size() - 1));
        ++next;
        return scan;
    }
};

class ReplugSequenceTest : public ::testing::Test {
protected:
    std::optional<UnitBack> Run(const std::string& port = "ttyACM7")
    {
        return RunReplugSequence(
            m_ctx, port, [this] { return m_bench.Look(); }, kTiming);
    }

    RecordingView m_view;
    CSerialComm m_link;
    SheetState m_sheet;
    std::atomic<bool> m_cancel{false};
    UpdatePresenter m_presenter{m_view, m_sheet};
    RunContext m_ctx{m_link, m_presenter, &m_cancel};
    ScriptedBench m_bench;
};

TEST_F(ReplugSequenceTest, UnplugThenPlugInEndsAfterTheSettlingPauses)
{
    m_view.replugCancelled = false;
    m_bench.Set({{{}, {}}, {{"ttyACM7"}, {}}});  // pulled before the first look, back at the next
    const auto start = Clock::now();
    const std::optional<UnitBack> back = Run();
    const auto end = Clock::now();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->port, "ttyACM7");
    const std::vector<std::string> log = m_view.Log();
    EXPECT_EQ(log, (std::vector<std::string>{"replug", "prompt:unplug", "prompt:plug-in", "replug-closed"}));
    std::lock_guard<std::mutex> lock(m_bench.mutex);
    ASSERT_EQ(m_bench.looks.size(), 2u);
    EXPECT_GE(m_bench.looks.front() - start, kTiming.poll) << "the first look comes one period after the start";
    EXPECT_GE(m_bench.looks[1] - m_bench.looks[0], kTiming.pauseAfterGone) << "the pause after the unit went";
    EXPECT_GE(end - m_bench.looks.back(), kTiming.pauseBeforeStop + kTiming.pauseAfterStop)
        << "the port is given time to settle before it is opened again";
}

// A dealer's bench: another unit and a foreign USB serial device stay plugged in, and the failed
// unit comes back in another socket under another name, which the next run must open.
TEST_F(ReplugSequenceTest, WithAnotherUnitPluggedInTheFailedUnitIsSeenGoingAndComingBackUnderAnotherName)
{
    m_view.replugCancelled = false;
    m_bench.Set({
        {{"ttyACM3", "ttyACM7"}, {}},
        {{"ttyACM3", "ttyACM7"}, {}},
        {{"ttyACM3"}, {}},
        {{"ttyACM3"}, {}},
        {{"ttyACM3", "ttyACM8"}, {}},
    });
    const std::optional<UnitBack> back = Run();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->port, "ttyACM8");
    EXPECT_EQ(back->listed, (Ports{"ttyACM3", "ttyACM8"}));
    EXPECT_TRUE(m_view.Logged("prompt:plug-in"));
}

TEST_F(ReplugSequenceTest, AFailedScanSaysNothingAboutTheUnit)
{
    m_view.replugCancelled = false;
    // A scan that failed part way lists less than is there: the unit is not taken for gone.
    m_bench.Set({{{}, "SetupDiEnumDeviceInfo failed. (err=5)"}, {{"ttyACM7"}, {}}});
    std::thread user([this] {
        std::this_thread::sleep_for(10 * kTiming.poll);
        m_view.replugCancelled = true;
    });
    EXPECT_FALSE(Run().has_value());
    user.join();
    EXPECT_FALSE(m_view.Logged("prompt:plug-in"));
}

TEST_F(ReplugSequenceTest, AUnitNeverSeenGoneKeepsWaitingUntilTheUserEndsIt)
{
    m_view.replugCancelled = false;
    m_bench.Set({{{"ttyACM7"}, {}}});
    std::thread user([this] {
        std::this_thread::sleep_for(10 * kTiming.poll);
        m_view.replugCancelled = true;  // Esc
    });
    EXPECT_FALSE(Run().has_value());
    user.join();
    EXPECT_FALSE(m_view.Logged("prompt:plug-in"));
    EXPECT_TRUE(m_view.Logged("replug-closed"));
}

TEST_F(ReplugSequenceTest, ACancelledRunEndsTheWaitInEitherPhase)
{
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "waiting for the unit to come back" : "waiting for the unit to go");
        m_view.replugCancelled = false;
        m_cancel = false;
        m_bench.Set({{gone ? Ports{"ttyACM3"} : Ports{"ttyACM3", "ttyACM7"}, {}}});
        std::thread user([this] {
            std::this_thread::sleep_for(6 * kTiming.poll);
            m_cancel = true;  // Ctrl-C on the command line
        });
        EXPECT_FALSE(Run().has_value());
        user.join();
        EXPECT_EQ(m_view.Logged("prompt:plug-in"), gone);
    }
}

}  // namespace
