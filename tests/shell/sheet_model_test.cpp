/*
 * Tests SheetModel by handing it a RecordingSheetView that logs each call it receives as a string
 * and answers from fields the test sets beforehand. Each test sets those answers (whether a run is
 * active, which ports are listed, whether Update starts a run), drives the model, then compares
 * the log or the returned values. The model is expected to read busyness from the view's RunActive
 * and its own State(), to pass page locks on to the view, to send transfer progress only to the
 * live run's page, and to turn a port command into a rescan, a selection and a start. It must also
 * refuse use from another thread.
 */
#include "shell/sheet_model.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the model asks of the window, in order, and answers as the test sets it.
class RecordingSheetView : public SheetView {
public:
    // What RunActive reports; StartUpdateWith overwrites it with startsRun, so a start can make
    // later calls see a live run.
    bool runActive = false;
    bool startsRun = true;  // pressing Update starts a run
    // When false, CommandFile gives no path, as if the command's bytes named no file, and the
    // model must refuse the command as malformed.
    bool fileNamesAFile = true;
    // Both SelectPortNumber and ListedPorts use this list, so the refusal text for an unlisted
    // port names these entries.
    std::vector<std::string> ports = {"ttyACM3", "ttyACM7"};
    std::vector<std::string> log;

    bool RunActive() const override { return runActive; }
    void LockUpdatePage(bool enable) override { Log("update-page", enable); }
    void EnableMaintenancePages(bool enable) override { Log("maintenance-pages", enable); }
    void EnableCloseBox(bool enable) override { Log("close-box", enable); }
    void ShowUpdatePage() override { log.push_back("show-update-page"); }
    void LookAgainLater() override { log.push_back("look-again"); }
    void ShowTransferProgress(SheetPage page, std::int64_t done, std::int64_t total) override
    {
        log.push_back("progress:" + PageName(page) + ":" + std::to_string(done) + "/" + std::to_string(total));
    }
    std::optional<std::filesystem::path> CommandFile(const std::string& bytes) override
    {
        if (!fileNamesAFile) {
            return std::nullopt;
        }
        return std::filesystem::path(bytes);
    }
    void RefreshPorts() override { log.push_back("refresh-ports"); }
    bool SelectPortNumber(int n) override
    {
        log.push_back("select-port:" + std::to_string(n));
        for (const std::string& port : ports) {
            // Matching is by the name's ending, so with the default list 7 and 3 are found and 9
            // is not.
            if (port.ends_with(std::to_string(n))) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> ListedPorts() override { return ports; }
    void StartUpdateWith(const std::filesystem::path& dbFile) override
    {
        log.push_back("start-update:" + dbFile.string());
        // A run only counts as started if RunActive is true afterwards; startsRun false lets a
        // test model an Update that does nothing.
        runActive = startsRun;
    }

    // Shared by the log lines, PrintTo and the generated test names; None leaves the switch and
    // falls through to "none".
    static std::string PageName(SheetPage page)
    {
        switch (page) {
        case SheetPage::Update:
            return "update";
        case SheetPage::Params:
            return "params";
        case SheetPage::Voice:
            return "voice";
        case SheetPage::About:
            return "about";
        case SheetPage::None:
            break;
        }
        return "none";
    }

private:
    void Log(const char* what, bool enable) { log.push_back(std::string(what) + (enable ? ":on" : ":off")); }
};

// The command with its zero byte, as a sender passes it.
std::string Command(const std::string& text)
{
    // The zero byte is appended as a character because text + "\0" would add nothing: a string
    // literal ends at its first zero.
    return text + std::string(1, '\0');
}

TEST(SheetModelTest, TheAdvancedModeAddsTheMaintenancePagesBetweenUpdateAndAbout)
{
    RecordingSheetView view;
    // In plain mode only Update and About are listed; in advanced mode Params and Voice come
    // between them, in that order.
    EXPECT_EQ(SheetModel(view, false).Pages(), (std::vector<SheetPage>{SheetPage::Update, SheetPage::About}));
    EXPECT_EQ(SheetModel(view, true).Pages(),
              (std::vector<SheetPage>{SheetPage::Update, SheetPage::Params, SheetPage::Voice, SheetPage::About}));
}

TEST(SheetModelTest, TheWindowIsBusyFromARunsStartOrWhileTheLockIsOnAndThenDoesNotClose)
{
    RecordingSheetView view;
    SheetModel model(view, true);
    EXPECT_FALSE(model.Busy());
    EXPECT_TRUE(model.MayClose());

    view.runActive = true;  // started, nothing locked yet
    EXPECT_TRUE(model.Busy());
    EXPECT_FALSE(model.MayClose());

    view.runActive = false;
    model.State().busy = true;  // the lock a run left on
    EXPECT_TRUE(model.Busy());
    EXPECT_FALSE(model.MayClose());

    model.State().busy = false;
    // Nothing is running and no lock is on, yet MayClose must stay false once closing is set.
    model.SetClosing();
    EXPECT_FALSE(model.MayClose()) << "closing once";
}

TEST(SheetModelTest, EveryPagesLockReachesTheUpdatePageTheMaintenancePagesAndTheCloseBoxTogether)
{
    RecordingSheetView view;
    SheetModel model(view, true);
    // A maintenance run's lock goes through the update page's, which comes back as the sheet's.
    model.OnMaintenanceLock(false);
    model.OnSheetLock(false);
    model.OnMaintenanceLock(true);
    model.OnSheetLock(true);
    model.EnableCloseBox(true);
    // Five calls give seven entries: each lock change shows once as an update-page,
    // maintenance-pages, close-box triple, and EnableCloseBox adds one lone close-box entry.
    EXPECT_EQ(view.log,
              (std::vector<std::string>{"update-page:off", "maintenance-pages:off", "close-box:off", "update-page:on",
                                        "maintenance-pages:on", "close-box:on", "close-box:on"}));
}

// One progress case: the mode, the page whose run is alive, and the progress lines the view should
// get.
struct ProgressCase {
    bool advanced;
    SheetPage runPage;
    std::vector<std::string> shown;
};

// Lets gtest name a failing case in words, such as "plain, voice's run", instead of dumping its
// bytes.
void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << (c.advanced ? "advanced, " : "plain, ") << RecordingSheetView::PageName(c.runPage) << "'s run";
}

class TransferProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TransferProgressTest, GoesToThePageWhoseRunIsAliveOnly)
{
    const ProgressCase& c = GetParam();
    RecordingSheetView view;
    SheetModel model(view, c.advanced);
    model.State().runPage = c.runPage;
    model.OnTransferProgress(512, 1024);
    EXPECT_EQ(view.log, c.shown);
}

// Progress of 512 of 1024 reaches only the Update page and, in advanced mode, the Voice page. No
// live run, a Params run, or a Voice run in plain mode logs nothing.
INSTANTIATE_TEST_SUITE_P(Pages, TransferProgressTest,
                         ::testing::Values(ProgressCase{true, SheetPage::None, {}},
                                           ProgressCase{true, SheetPage::Update, {"progress:update:512/1024"}},
                                           ProgressCase{true, SheetPage::Voice, {"progress:voice:512/1024"}},
                                           ProgressCase{true, SheetPage::Params, {}},
                                           ProgressCase{false, SheetPage::Update, {"progress:update:512/1024"}},
                                           ProgressCase{false, SheetPage::Voice, {}}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                             // Produces names such as Advanced_voice; each mode and page pair
                             // occurs once, so every name is unique.
                             return std::string(info.param.advanced ? "Advanced" : "Plain") + "_" +
                                 RecordingSheetView::PageName(info.param.runPage);
                         });

TEST(SheetModelTest, APortCommandRescansSelectsTheNumberedPortAndStartsTheUpdateAtOnce)
{
    RecordingSheetView view;
    SheetModel model(view, false);
    const PortCommandAnswer answer = model.OnPortCommand(Command("/tmp/ULDB.bin,7"));
    EXPECT_TRUE(answer.taken);
    EXPECT_EQ(answer.refusal, "");
    // The rescan comes before the selection, and the update gets the path with the port part cut
    // off.
    EXPECT_EQ(view.log, (std::vector<std::string>{"refresh-ports", "select-port:7", "start-update:/tmp/ULDB.bin"}));
}

// One refused command: the view's answers, whether the window is closing, and the refusal text and
// calls expected.
struct RefusalCase {
    const char* name;
    std::string message;
    bool runActive;
    bool closing;
    bool fileNamesAFile;
    bool startsRun;
    std::string refusal;
    std::vector<std::string> log;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class PortCommandRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PortCommandRefusalTest, StartsNothingAndSaysWhy)
{
    const RefusalCase& c = GetParam();
    RecordingSheetView view;
    view.runActive = c.runActive;
    view.fileNamesAFile = c.fileNamesAFile;
    view.startsRun = c.startsRun;
    SheetModel model(view, false);
    if (c.closing) {
        model.SetClosing();
    }
    const PortCommandAnswer answer = model.OnPortCommand(c.message);
    EXPECT_FALSE(answer.taken);
    EXPECT_EQ(answer.refusal, c.refusal);
    EXPECT_EQ(view.log, c.log);
}

// Busy and closing refusals come before any view call, so their logs are empty. Bad text and a
// file the view cannot name share the malformed refusal. An unlisted port gets as far as the
// rescan and selection, and a start that leaves no run active is refused only after the start
// call.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortCommandRefusalTest,
    ::testing::Values(
        RefusalCase{"Busy", Command("/tmp/a.bin,7"), true, false, true, true, Text(port_command_refusal::kBusy), {}},
        RefusalCase{
            "Closing", Command("/tmp/a.bin,7"), false, true, true, true, Text(port_command_refusal::kClosing), {}},
        RefusalCase{"Malformed",
                    Command("/tmp/a.bin,7x"),
                    false,
                    false,
                    true,
                    true,
                    Text(port_command_refusal::kMalformed),
                    {}},
        RefusalCase{"NoFileName",
                    Command("/tmp/a.bin,7"),
                    false,
                    false,
                    false,
                    true,
                    Text(port_command_refusal::kMalformed),
                    {}},
        RefusalCase{"PortNotListed",
                    Command("/tmp/a.bin,9"),
                    false,
                    false,
                    true,
                    true,
                    "port 9 is not listed; units are listed on ttyACM3, ttyACM7",
                    {"refresh-ports", "select-port:9"}},
        RefusalCase{"UpdateDidNotStart",
                    Command("/tmp/a.bin,3"),
                    false,
                    false,
                    true,
                    false,
                    Text(port_command_refusal::kNotStarted),
                    {"refresh-ports", "select-port:3", "start-update:/tmp/a.bin"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(SheetModelTest, TheUpdatePageComesToTheFrontOnlyOnceTheRunHasEnded)
{
    RecordingSheetView view;
    SheetModel model(view, true);
    view.runActive = true;
    model.ShowUpdatePageWhenIdle();
    model.OnIdleLook();
    view.runActive = false;
    model.OnIdleLook();
    // ShowUpdatePageWhenIdle asks for a later look; a look with the run still active asks again,
    // and the page is shown only when a look finds the run ended.
    EXPECT_EQ(view.log, (std::vector<std::string>{"look-again", "look-again", "show-update-page"}));

    view.log.clear();
    model.SetClosing();
    model.ShowUpdatePageWhenIdle();
    EXPECT_TRUE(view.log.empty()) << "a closing window shows nothing";
}

TEST(SheetModelDeathTest, IsUsedOnTheWindowsThreadOnly)
{
    RecordingSheetView view;
    SheetModel model(view, false);
    // The model is built on the test's thread, so calling Busy from a new thread must end the
    // process with a message matching this pattern.
    EXPECT_DEATH(std::thread([&] { (void)model.Busy(); }).join(),
                 "SheetModel::Busy used from a thread that does not own it");
}

}  // namespace
