// The maintenance pages without their windows: what showing them does, the dialog's Cancel, a
// successful set, the format's question, one run at a time in the window, and every run when the
// unit does not link.
#include <fstream>
#include <optional>
#include <thread>

#include "maintenance/device_config_page.h"
#include "text/catalogue.h"
#include "maintenance/wav_upload_page.h"
#include "unit_fixture.h"
#include "run/run_worker.h"

namespace {

namespace fs = std::filesystem;

// Builds both maintenance pages over the fixture's views, link and sheet and one RunWorker they
// share, so the pages' runs compete for the worker as they do in the window.
class PagesTest : public UnitFixture {
protected:
    void TearDown() override
    {
        // The pages were built over the fixture's link, sheet and views, so they are released
        // before UnitFixture::TearDown runs.
        m_paramsPage.reset();
        m_voicePage.reset();
        UnitFixture::TearDown();
    }

    // Dereferences m_link, so every test here calls it after StartUnit.
    void MakePages()
    {
        // The pages get a callable that returns Port() on each call, not a port fixed when the
        // page is built.
        const auto port = [this] { return Port(); };
        m_paramsPage = std::make_unique<DeviceConfigPage>(m_paramsView, *m_link, m_sheet, m_worker, port);
        m_voicePage = std::make_unique<WavUploadPage>(m_voiceView, *m_link, m_sheet, m_worker, port);
    }

    // Start on this worker returns false while a task is still running;
    // WhileAnotherRunGoesThePagesStartNothing relies on that.
    RunWorker m_worker;
    std::unique_ptr<DeviceConfigPage> m_paramsPage;
    std::unique_ptr<WavUploadPage> m_voicePage;
};

TEST_F(PagesTest, ShowingTheParameterPageReadsTheUnit)
{
    StartUnit();
    MakePages();
    // Set beforehand so the check below shows that the read replaced it.
    m_paramsView.SetText(ParamsCtl::SecondFirmware, "from before");
    // A cancel meant for an earlier run (a window closing) does not reach the next one.
    m_worker.Cancel();
    // Showing the page starts the query on the worker; WaitUntilIdle lets it finish before the
    // view is checked.
    m_paramsPage->OnShowWindow(true);
    m_worker.WaitUntilIdle();
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::SecondFirmware), "2.0.1");
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::UtcOffset), "8");
    EXPECT_EQ(m_paramsPage->LastOutcome().result, RunResult::Done);
    EXPECT_TRUE(m_paramsView.Enabled(ParamsCtl::Set));
    EXPECT_TRUE(m_paramsView.Enabled(ParamsCtl::Query));

    // Hiding clears the second firmware but keeps the database version, and the count of five 108
    // requests is the one query started when the page was shown.
    m_paramsPage->OnShowWindow(false);
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::SecondFirmware), "");
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::DbVersion), "202312010042") << "kept when hidden";
    EXPECT_EQ(m_sim->RequestCount(108), 5u) << "hiding reads nothing";
}

// Any run of the window holds the one link: the pages start nothing beside it.
TEST_F(PagesTest, WhileAnotherRunGoesThePagesStartNothing)
{
    StartUnit();
    MakePages();
    // The folder the browse dialog returns, with one file in it, so an upload would have something
    // to send if it started.
    m_voiceView.chosenFolder = m_dir / "voice";
    fs::create_directories(m_dir / "voice");
    WriteBytes(m_dir / "voice" / "0001.bin", Bytes(10, 1));
    m_voicePage->OnBnClickedBrowse();
    // Holds the blocking task on the worker until every click below has been made; it sleeps 1 ms
    // between checks.
    std::atomic<bool> release{false};
    // Asserted, because if the worker refused this task the clicks could start real runs and the
    // checks would prove nothing.
    ASSERT_TRUE(m_worker.Start([&] {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }));
    // Given a value so the last checks can show that a page that could not read clears it.
    m_paramsView.SetText(ParamsCtl::UtcOffset, "8");

    m_paramsPage->OnShowWindow(true);
    m_voicePage->OnShowWindow(true);
    m_paramsPage->OnBnClickedQuery();
    m_paramsPage->OnBnClickedSet();
    m_voicePage->OnBnClickedUpload();
    m_voicePage->OnBnClickedFormat();
    // Released only after all the clicks, then waited on, so the blocking task has ended before
    // anything is checked.
    release = true;
    m_worker.WaitUntilIdle();

    // Not one request of any command reached the simulated unit.
    EXPECT_EQ(m_sim->RequestCount(), 0u);
    EXPECT_FALSE(m_paramsView.Logged("dialog"));
    EXPECT_FALSE(m_voiceView.Logged(std::string("ask:") + Text(TextId::AskFormat)));
    EXPECT_FALSE(m_paramsView.Enabled(ParamsCtl::Set));
    EXPECT_FALSE(m_paramsView.Enabled(ParamsCtl::Query));
    EXPECT_EQ(m_paramsView.Text(ParamsCtl::UtcOffset), "") << "a page that cannot read shows nothing old";
    for (VoiceCtl id : {VoiceCtl::Format, VoiceCtl::Browse, VoiceCtl::Upload}) {
        // The cast makes a failure name the control by its number.
        EXPECT_FALSE(m_voiceView.Enabled(id)) << static_cast<int>(id);
    }
    EXPECT_EQ(m_voiceView.Bar(VoiceCtl::FileProgress).back(), 0);
    EXPECT_EQ(m_voiceView.Text(VoiceCtl::Count), "");
}

TEST_F(PagesTest, TheDialogCancelledSendsNothing)
{
    StartUnit();
    MakePages();
    m_paramsView.Enable(ParamsCtl::Set, true);
    // The dialog changes a setting and then returns false, which stands for Cancel; the edit must
    // go nowhere.
    m_paramsView.dialog = [](ConfigSettingModel& model) {
        model.Select(SettingBox::Utc, 0);
        return false;
    };
    m_paramsPage->OnBnClickedSet();
    EXPECT_TRUE(m_paramsView.Logged("dialog"));
    // Checked right after the click: no run was started.
    EXPECT_FALSE(m_paramsPage->RunActive());
    m_worker.WaitUntilIdle();
    EXPECT_EQ(m_sim->RequestCount(), 0u);
    // Set stays usable after a cancel.
    EXPECT_TRUE(m_paramsView.Enabled(ParamsCtl::Set));
}

TEST_F(PagesTest, ASuccessfulSetBringsTheUpdatePageToStartAnUpdate)
{
    vsim::SimConfig unit;
    // In SimParams order 11 is the UTC half-hours and 245 the camera limit, the two values checked
    // on the unit after the set.
    unit.params = {1, 2, 7, 45, 2, -5, 11, 2, 75, 245};
    StartUnit(unit);
    MakePages();
    m_paramsPage->OnShowWindow(true);
    m_worker.WaitUntilIdle();
    m_paramsPage->OnBnClickedSet();
    m_worker.WaitUntilIdle();

    EXPECT_EQ(m_paramsView.Messages(), std::vector<std::string>{Text(TextId::ParamsSet)});
    // A confirmed set sets the sheet's startOnShow flag and logs the switch to the update page.
    EXPECT_TRUE(m_sheet.startOnShow);
    EXPECT_TRUE(m_paramsView.Logged("show-update-page"));
    EXPECT_EQ(m_sim->Config().params.utcOffsetHalfHours, 11);
    EXPECT_EQ(m_sim->Config().params.cameraSpeedLimit, 245);
    EXPECT_TRUE(m_paramsView.Enabled(ParamsCtl::Set));

    // A set the unit does not confirm leaves the update page alone.
    m_sheet.startOnShow = false;
    // From here the simulated unit does not confirm parameter writes.
    m_sim->Faults().SetRefuseParams(true);
    m_paramsPage->OnBnClickedSet();
    m_worker.WaitUntilIdle();
    // The write reached the unit unanswered: the failure, and that the setting may have been taken.
    EXPECT_EQ(m_paramsView.Messages().back(),
              std::string(Text(TextId::ParamsSetFailed)) + "\n" + Text(TextId::ParamsMayHaveBeenWritten));
    EXPECT_FALSE(m_sheet.startOnShow);
}

// One case: the id bytes the unit holds, the text the page shows, what the user types if anything,
// and the first 20 bytes expected in the write.
struct PageCodeCase {
    const char* name;
    std::string unitBytes;
    std::string shown;  // UTF-8
    std::optional<std::string> typed;  // nothing: OK with the code left as it opened
    std::string sent;  // payload bytes 0-19, NUL-padded
};

// The identification code shows in the unit's code page (950, Big5), and goes back as the unit's
// own bytes unless the user typed another.
TEST_F(PagesTest, TheUnitsCodeShowsAsBig5AndGoesBackAsItsOwnBytes)
{
    const std::string big5 =
        "\xA5\x78\xA5\x5F"
        "01";
    // Eighteen escaped bytes and one ASCII digit: 19 bytes, one short of the 20-byte field.
    const std::string big5Of19 =
        "\xA5\x78\xA5\x5F\xA5\xAB\xAB\x48\xB8\x71\xB0\xCF\xB4\xFA\xB3\x74\xB7\xD3"
        "1";
    // Bytes the page cannot show as they are; with nothing typed, the same bytes still go back.
    const std::string notBig5 =
        "\xA1\x30"
        "AB";
    // The last two cases type new text: 19 bytes are taken and sent, while a 20-byte entry is not
    // taken and the unit's own bytes go back.
    const PageCodeCase cases[] = {
        {"ascii", "VK5A0012345", "VK5A0012345", std::nullopt, "VK5A0012345"},
        {"Big5", big5, "台北01", std::nullopt, big5},
        {"19 bytes of Big5", big5Of19, "台北市信義區測速照1", std::nullopt, big5Of19},
        {"bytes that are no Big5", notBig5,
         "\xEF\xBF\xBD"
         "0AB",
         std::nullopt, notBig5},
        {"edited to 19 bytes", big5, "台北01", "台北市信義區測速照1", big5Of19},
        {"edited to 20 bytes: not taken", big5, "台北01", "台北市信義區測速照相", big5},
    };
    for (const PageCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        vsim::SimConfig unit;
        unit.deviceId = c.unitBytes;
        StartUnit(unit);
        MakePages();
        m_paramsPage->OnShowWindow(true);
        m_worker.WaitUntilIdle();
        EXPECT_EQ(m_paramsView.Text(ParamsCtl::DeviceId), c.shown);
        // Captures the case by reference; Ok() holds a refusal only when the entry is not
        // accepted, so the dialog answers OK exactly when the model accepts.
        m_paramsView.dialog = [&c](ConfigSettingModel& model) {
            EXPECT_EQ(model.DeviceId(), c.shown);
            if (c.typed) {
                model.SetDeviceId(*c.typed);
            }
            return !model.Ok();
        };
        m_paramsPage->OnBnClickedSet();
        m_worker.WaitUntilIdle();

        const auto payload = m_sim->LastParamsPayload();
        ASSERT_TRUE(payload.has_value());
        Bytes expected(c.sent.begin(), c.sent.end());
        expected.resize(20, 0);
        // Only the first 20 bytes, the id field, are compared; the expected text is NUL-padded to
        // that length.
        EXPECT_EQ(Bytes(payload->begin(), payload->begin() + 20), expected);
        // Released each pass, because the next pass starts a new unit and builds new pages over
        // it.
        m_paramsPage.reset();
        m_voicePage.reset();
    }
}

TEST_F(PagesTest, ACodeTheCodePageCannotCarryIsRefusedAndNothingIsSent)
{
    StartUnit();
    MakePages();
    m_paramsPage->OnShowWindow(true);
    m_worker.WaitUntilIdle();
    std::optional<ConfigSettingModel::Refusal> refused;
    m_paramsView.dialog = [&refused](ConfigSettingModel& model) {
        // The last character has no place in the unit's code page, which the refusal checked below
        // names.
        model.SetDeviceId("台北☃");
        refused = model.Ok();
        return !refused;  // the user reads the message and gives up
    };
    m_paramsPage->OnBnClickedSet();
    m_worker.WaitUntilIdle();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->control, SettingBox::DeviceId);
    EXPECT_EQ(refused->message, Text(TextId::DeviceIdNotInCodePage));
    // No 104 request reached the unit.
    EXPECT_EQ(m_sim->RequestCount(104), 0u);
}

TEST_F(PagesTest, AFormatIsAskedForAndANoSendsNothing)
{
    vsim::SimConfig unit;
    unit.files = {{0xFF00, 1}};
    StartUnit(unit);
    MakePages();
    // Answers No to the format question.
    m_voiceView.yesAnswer = false;
    m_voicePage->OnBnClickedFormat();
    m_worker.WaitUntilIdle();
    EXPECT_TRUE(m_voiceView.Logged(std::string("ask:") + Text(TextId::AskFormat)));
    EXPECT_EQ(m_sim->RequestCount(), 0u);

    // The same page asked again, now with Yes, runs the format to the end.
    m_voiceView.yesAnswer = true;
    m_voicePage->OnBnClickedFormat();
    m_worker.WaitUntilIdle();
    EXPECT_EQ(m_voicePage->LastOutcome().result, RunResult::Done);
    EXPECT_TRUE(m_sim->FileTable().empty());
}

// The window shows a transfer's progress on the page whose run is alive (shell/sheet_model.h).
TEST_F(PagesTest, EachPagesRunNamesItsPageAsTheOneTransfersGoTo)
{
    StartUnit();
    MakePages();
    m_voiceView.yesAnswer = true;
    m_voicePage->OnBnClickedFormat();
    m_worker.WaitUntilIdle();
    // runPage names the page of the latest run: Voice after the format, then Params once showing
    // that page starts its read.
    EXPECT_EQ(m_sheet.runPage, SheetPage::Voice);
    m_paramsPage->OnShowWindow(true);
    m_worker.WaitUntilIdle();
    EXPECT_EQ(m_sheet.runPage, SheetPage::Params);

    // The page shows what the window sends it.
    m_voicePage->OnTransferProgress(512, 1000);
    ASSERT_FALSE(m_voiceView.Bar(VoiceCtl::FileProgress).empty());
    EXPECT_EQ(m_voiceView.Bar(VoiceCtl::FileProgress).back(), 51);
}

enum class RunKind { Query, Set, Upload, Format };

// Gives each run its test name; the final empty return is reached only for a value outside the
// four cases.
const char* RunKindName(RunKind kind)
{
    switch (kind) {
    case RunKind::Query:
        return "Query";
    case RunKind::Set:
        return "Set";
    case RunKind::Upload:
        return "Upload";
    case RunKind::Format:
        return "Format";
    }
    return "";
}

// CTest lists a case by its name, not by its bytes.
void PrintTo(RunKind kind, std::ostream* out)
{
    *out << RunKindName(kind);
}

// Runs the same test once for each RunKind, over a unit whose link is refused.
class LinkRefusedTest : public UnitFixture, public ::testing::WithParamInterface<RunKind> {};

TEST_P(LinkRefusedTest, TheRunEndsWithTheLinksMessageAndTouchesNothing)
{
    // The second argument false starts the unit so that each run below ends with LinkRefused.
    StartUnit({}, false);
    fs::create_directories(m_dir / "voice");
    WriteBytes(m_dir / "voice" / "0001.bin", Bytes(10, 1));
    // A listing with earlier content, checked unchanged at the end.
    const fs::path listing = m_dir / "program" / "DBInfo.txt";
    const std::string earlier = "00FF.bin,3\r\n";
    WriteBytes(listing, Bytes(earlier.begin(), earlier.end()));
    RunOutcome outcome;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    // Query and set go through the parameter page's context and view, upload and format through
    // the voice page's.
    if (GetParam() == RunKind::Query || GetParam() == RunKind::Set) {
        ParamsRunContext ctx = ParamsContext();
        DeviceReadings readings;
        outcome = GetParam() == RunKind::Query ? RunParamsQuery(ctx, Port(), &readings)
                                               : RunParamsSet(ctx, Port(), DeviceSettings{});
        messages = m_paramsView.Messages();
        log = m_paramsView.Log();
    } else {
        VoiceRunContext ctx = VoiceContext();
        outcome =
            GetParam() == RunKind::Upload ? RunVoiceUpload(ctx, Port(), m_dir / "voice") : RunFlashFormat(ctx, Port());
        messages = m_voiceView.Messages();
        log = m_voiceView.Log();
    }
    EXPECT_EQ(outcome.result, RunResult::LinkRefused);
    EXPECT_EQ(messages, std::vector<std::string>{Text(TextId::CannotLink)});
    // Passes when the unit saw no requests, or only command 113.
    for (const auto& request : m_sim->Requests()) {
        EXPECT_EQ(request.command, 113) << request.text;
    }
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
    ASSERT_FALSE(log.empty());
    // The view's last logged step is the unlock.
    EXPECT_EQ(log.back(), "unlock");
    EXPECT_EQ(ReadBytes(listing), Bytes(earlier.begin(), earlier.end())) << "nothing reached the unit";
}

// The lambda names each instance after its RunKind, so the four show as Query, Set, Upload and
// Format.
INSTANTIATE_TEST_SUITE_P(EveryRun, LinkRefusedTest,
                         ::testing::Values(RunKind::Query, RunKind::Set, RunKind::Upload, RunKind::Format),
                         [](const ::testing::TestParamInfo<RunKind>& info) { return RunKindName(info.param); });

}  // namespace
