// What a send-and-wait primitive tells besides success: whether its request reached the unit's
// port, which decides whether an unconfirmed request that changes the unit may have been carried
// out.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "device/serial_comm.h"
#include "tools/sim/in_process_unit.h"

namespace {

// Each test gets an in-process unit holding three files and a serial object wired to its port but
// not opened; m_cancel is the cancel flag handed to it.
class RequestResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsim::SimConfig config;
        config.files = {{0xFF00, 7}, {0xFF01, 8}, {0xFF02, 9}};
        m_sim = std::make_unique<vsim::InProcessUnit>(config);
        m_serial = std::make_unique<CSerialComm>(TransferProgressFn{}, m_sim->MakePort());
        m_serial->SetCancelFlag(&m_cancel);
    }

    // The trace sees each request just before it is written.
    void WhenSent(std::function<void()> action)
    {
        m_serial->SetTrace([action](const std::string& line) {
            // rfind at position 0 is a prefix test: only lines starting with "-> $PROY" trigger
            // the action, once for each such request.
            if (line.rfind("-> $PROY", 0) == 0) {
                action();
            }
        });
    }

    std::atomic<bool> m_cancel{false};
    std::unique_ptr<vsim::InProcessUnit> m_sim;
    std::unique_ptr<CSerialComm> m_serial;
};

TEST_F(RequestResultTest, ConfirmedRequestsReachedThePort)
{
    ASSERT_TRUE(m_serial->Open(m_sim->PortName()));
    // The id and value match the third file set up in SetUp, so the unit answers and both flags
    // are set.
    const RequestResult deleted = m_serial->SendCmd996(0xFF02, 9);
    EXPECT_TRUE(deleted.confirmed);
    EXPECT_TRUE(deleted.reachedPort);
    EXPECT_FALSE(deleted.Unconfirmed());
}

TEST_F(RequestResultTest, ARequestWrittenButNotAnsweredMayHaveBeenCarriedOut)
{
    ASSERT_TRUE(m_serial->Open(m_sim->PortName()));
    WhenSent([this] { m_cancel = true; });  // cancelled while the answer is awaited
    const RequestResult formatted = m_serial->SendCmd997();
    EXPECT_FALSE(formatted);
    EXPECT_TRUE(formatted.Unconfirmed());
}

TEST_F(RequestResultTest, ARequestThatNeverLeftChangedNothing)
{
    {
        SCOPED_TRACE("the port is closed");
        // The port was never opened, so the request fails before anything is written.
        const RequestResult result = m_serial->SendCmd996(0xFF02, 9);
        EXPECT_FALSE(result.reachedPort);
    }
    ASSERT_TRUE(m_serial->Open(m_sim->PortName()));
    {
        SCOPED_TRACE("cancelled before the first write");
        m_cancel = true;
        // The flag is cleared again because the next section uses the same serial object and flag.
        EXPECT_FALSE(m_serial->SetDeviceParams(DeviceSettings{}).reachedPort);
        m_cancel = false;
    }
    {
        SCOPED_TRACE("the unit unplugged as the request goes out");
        // The unit is disconnected when the trace sees the line, before the write, so the request
        // never reaches the port.
        WhenSent([this] { m_sim->Disconnect(); });
        const RequestResult result = m_serial->SendCmd109();
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.reachedPort);
    }
}

}  // namespace
