// The replug step: its prompts, its pauses, and who may end it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "device/serial_comm.h"
#include "support/recording_view.h"
#include "update/replug_sequence.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short periods with the proportions of the real ones (500 ms looks, 1000 ms after the unit went,
// 500 + 500 ms after it came back).
const ReplugTiming kTiming{20ms, 40ms, 20ms, 20ms};

// The unit as the replug step sees it: present or not, and when each look happened.
struct ScriptedUnit {
    std::atomic<bool> present{true};
    std::mutex mutex;
    std::vector<Clock::time_point> looks;

    bool Look()
    {
        std::lock_guard<std::mutex> lock(mutex);
        looks.push_back(Clock::now());
        return present;
    }
};

class ReplugSequenceTest : public ::testing::Test {
protected:
    bool Run()
    {
        return RunReplugSequence(
            m_ctx, [this] { return m_unit.Look(); }, kTiming);
    }

    RecordingView m_view;
    CSerialComm m_link;
    SheetState m_sheet;
    std::atomic<bool> m_cancel{false};
    RunContext m_ctx{m_link, m_view, m_sheet, &m_cancel, {}};
    ScriptedUnit m_unit;
};

TEST_F(ReplugSequenceTest, UnplugThenPlugInEndsAfterTheSettlingPauses)
{
    m_view.replugCancelled = false;
    m_unit.present = false;  // pulled before the first look
    std::thread user([this] {
        // Plugged in again once the plug-in prompt is up.
        while (!m_view.Logged("prompt:plug-in")) {
            std::this_thread::sleep_for(1ms);
        }
        m_unit.present = true;
    });
    const auto start = Clock::now();
    EXPECT_TRUE(Run());
    const auto end = Clock::now();
    user.join();
    const std::vector<std::string> log = m_view.Log();
    EXPECT_EQ(log, (std::vector<std::string>{"replug", "prompt:unplug", "prompt:plug-in", "replug-closed"}));
    std::lock_guard<std::mutex> lock(m_unit.mutex);
    ASSERT_GE(m_unit.looks.size(), 2u);
    EXPECT_GE(m_unit.looks.front() - start, kTiming.poll) << "the first look comes one period after the start";
    EXPECT_GE(m_unit.looks[1] - m_unit.looks[0], kTiming.pauseAfterGone) << "the pause after the unit went";
    EXPECT_GE(end - m_unit.looks.back(), kTiming.pauseBeforeStop + kTiming.pauseAfterStop)
        << "the port is given time to settle before it is opened again";
}

TEST_F(ReplugSequenceTest, AUnitNeverSeenGoneKeepsWaitingUntilTheUserEndsIt)
{
    m_view.replugCancelled = false;
    std::thread user([this] {
        std::this_thread::sleep_for(10 * kTiming.poll);
        m_view.replugCancelled = true;  // Esc
    });
    EXPECT_FALSE(Run());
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
        m_unit.present = !gone;
        std::thread user([this] {
            std::this_thread::sleep_for(6 * kTiming.poll);
            m_cancel = true;  // Ctrl-C on the command line
        });
        EXPECT_FALSE(Run());
        user.join();
        EXPECT_EQ(m_view.Logged("prompt:plug-in"), gone);
    }
}

}  // namespace
