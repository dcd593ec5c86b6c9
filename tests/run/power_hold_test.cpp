// The rule that holds the system awake and up while the window's control lock is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/power_hold.h"
#include "text/catalogue.h"

namespace {

class RecordingPowerHold : public SystemPowerHold {
public:
    bool Acquire(const std::string& reason) override
    {
        calls.push_back("acquire:" + reason);
        held = grant;
        return grant;
    }
    void Release() override
    {
        calls.push_back("release");
        held = false;
    }

    bool grant = true;
    bool held = false;
    std::vector<std::string> calls;
};

const std::string kAcquire = std::string("acquire:") + Text(TextId::DeviceWorkReason);

// The lock is taken and dropped several times in one run (the page, then each step of the run):
// one hold per stretch of device work.
TEST(DeviceWorkPowerRule, OneHoldForEachStretchOfDeviceWork)
{
    RecordingPowerHold hold;
    DeviceWorkPowerRule rule(hold);
    EXPECT_FALSE(rule.DeviceWork());
    rule.OnControlLock(false);  // an unlock while idle
    EXPECT_TRUE(hold.calls.empty());

    for (bool locked : {true, true, false, false}) {
        rule.OnControlLock(locked);
    }
    EXPECT_EQ(hold.calls, (std::vector<std::string>{kAcquire, "release"}));
    EXPECT_FALSE(hold.held);

    rule.OnControlLock(true);
    EXPECT_TRUE(rule.DeviceWork());
    EXPECT_TRUE(rule.Holding());
    rule.OnControlLock(false);
    EXPECT_FALSE(rule.DeviceWork());
    EXPECT_FALSE(rule.Holding());
    EXPECT_EQ(hold.calls.size(), 4u);
}

// No system bus, no logind: the work goes on, nothing is given up that was not granted, and the
// next stretch asks again.
TEST(DeviceWorkPowerRule, ARefusedHoldIsNotReleasedAndAskedForAgainNextTime)
{
    RecordingPowerHold hold;
    hold.grant = false;
    DeviceWorkPowerRule rule(hold);
    rule.OnControlLock(true);
    rule.OnControlLock(true);
    EXPECT_TRUE(rule.DeviceWork()) << "the session end is still refused";
    EXPECT_FALSE(rule.Holding());
    rule.OnControlLock(false);
    EXPECT_EQ(hold.calls, (std::vector<std::string>{kAcquire}));

    hold.grant = true;
    rule.OnControlLock(true);
    EXPECT_TRUE(rule.Holding());
    EXPECT_EQ(hold.calls, (std::vector<std::string>{kAcquire, kAcquire}));
}

// A window that goes while its runs are cut short never hears the unlock.
TEST(DeviceWorkPowerRule, TheHoldGoesWithTheWindow)
{
    RecordingPowerHold hold;
    {
        DeviceWorkPowerRule rule(hold);
        rule.OnControlLock(true);
        EXPECT_TRUE(hold.held);
    }
    EXPECT_FALSE(hold.held);
    EXPECT_EQ(hold.calls, (std::vector<std::string>{kAcquire, "release"}));

    hold.calls.clear();
    {
        DeviceWorkPowerRule idle(hold);
    }
    EXPECT_TRUE(hold.calls.empty());
}

}  // namespace
