// A format or a parameter write that reached the unit and was then cancelled while its answer was
// awaited: the outcome says that the change may have happened, and the last line tells what to do.
#include "text/catalogue.h"
#include "unit_fixture.h"
#include "update/outcome_line.h"

namespace {

using namespace std::chrono_literals;

class UnconfirmedChangeTest : public UnitFixture {
protected:
    // The run is cancelled the moment the request of `command` goes out, as Ctrl-C would.
    void CancelWhenSent(int command)
    {
        const std::string request = "-> $PROY" + std::to_string(command);
        m_link->SetTrace([this, request](const std::string& line) {
            if (line.rfind(request, 0) == 0) {
                m_cancel = true;
            }
        });
    }
};

TEST_F(UnconfirmedChangeTest, AFormatCancelledWhileTheUnitErasesMayHaveFormattedIt)
{
    vsim::SimConfig unit;
    unit.files = {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}};
    StartUnit(unit);
    m_sim->Faults().SetFormatNeverAnswers(true);
    CancelWhenSent(997);
    VoiceRunContext ctx = VoiceContext();
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = RunFlashFormat(ctx, Port());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the 102 s wait is not sat out";

    EXPECT_EQ(outcome.result, RunResult::Cancelled);
    EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::FlashFormat);
    const std::string line = DescribeOutcome(outcome);
    EXPECT_NE(line.find("may have been formatted"), std::string::npos) << line;
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

TEST_F(UnconfirmedChangeTest, AParameterWriteCancelledWhileWaitingMayHaveBeenTaken)
{
    StartUnit();
    m_sim->Faults().DelayReplies(104, 3000ms);
    CancelWhenSent(104);
    ParamsRunContext ctx = ParamsContext();
    DeviceSettings settings;
    settings.functionType = 2;
    const RunOutcome outcome = RunParamsSet(ctx, Port(), settings);

    EXPECT_EQ(outcome.result, RunResult::Cancelled);
    EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::ParameterWrite);
    const std::string line = DescribeOutcome(outcome);
    EXPECT_NE(line.find("may have taken the settings"), std::string::npos) << line;
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

// A request that never reached the unit (the cable pulled as it was sent) changed nothing: the
// plain failure, without the warning.
TEST_F(UnconfirmedChangeTest, ARequestThatNeverReachedTheUnitChangedNothing)
{
    StartUnit();
    m_link->SetTrace([this](const std::string& line) {
        if (line.rfind("-> $PROY104", 0) == 0) {
            m_sim->Disconnect();
        }
    });
    ParamsRunContext ctx = ParamsContext();
    const RunOutcome outcome = RunParamsSet(ctx, Port(), DeviceSettings{});
    EXPECT_EQ(outcome.result, RunResult::ParamsWriteFailed);
    EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::None);
    EXPECT_EQ(m_paramsView.Messages(), std::vector<std::string>{Text(TextId::ParamsSetFailed)});
}

}  // namespace
