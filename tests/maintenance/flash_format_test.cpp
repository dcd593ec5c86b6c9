// The flash format against the simulated unit: confirmed, and not confirmed.
#include "text/catalogue.h"
#include "unit_fixture.h"
#include "update/outcome_line.h"

namespace {

class FlashFormatTest : public UnitFixture {
protected:
    RunOutcome Format()
    {
        VoiceRunContext ctx = VoiceContext();
        return RunFlashFormat(ctx, Port());
    }
};

TEST_F(FlashFormatTest, AConfirmedFormatEmptiesTheUnitAndSaysSo)
{
    vsim::SimConfig unit;
    unit.files = {{0xFF00, 1}, {0xFF01, 2}, {0x0001, 3}};
    StartUnit(unit);
    EXPECT_EQ(Format().result, RunResult::Done);
    EXPECT_TRUE(m_sim->FileTable().empty());
    EXPECT_EQ(Requests(997), std::vector<std::string>{"$PROY997*23"});
    EXPECT_EQ(m_voiceView.Messages(), std::vector<std::string>{Text(TextId::FormatDone)});
    // The wait dialog shows while the unit erases, and is gone before the message.
    const std::vector<std::string> log = m_voiceView.Log();
    const auto closed = std::find(log.begin(), log.end(), "wait-closed");
    const auto message =
        std::find(log.begin(), log.end(), std::string("message:") + Text(TextId::FormatDone) + "|VekUtility");
    EXPECT_TRUE(m_voiceView.Logged("wait-shown"));
    EXPECT_LT(closed, message);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

TEST_F(FlashFormatTest, AFormatTheUnitDidNotConfirmIsReportedAsFailed)
{
    vsim::SimConfig unit;
    unit.files = {{0xFF00, 1}};
    StartUnit(unit);
    // The unit is pulled out just as the format is asked for: no attempt reaches it.
    m_link->SetTrace([this](const std::string& line) {
        if (line.rfind("-> $PROY997", 0) == 0) {
            m_sim->Disconnect();
        }
    });
    const RunOutcome outcome = Format();
    EXPECT_EQ(outcome.result, RunResult::FormatFailed);
    EXPECT_EQ(m_voiceView.Messages(), std::vector<std::string>{Text(TextId::FormatFailed)});
    EXPECT_NE(DescribeOutcome(outcome).find("format"), std::string::npos);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

}  // namespace
