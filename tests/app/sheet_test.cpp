// The main window with its update page, driven as the user drives it, against the simulated unit.
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "app/about_dlg.h"
#include "app/app_version.h"
#include "app/port_command_channel.h"
#include "device/serial_comm.h"
#include "sheet_fixture.h"
#include "text/catalogue.h"

namespace apptest {
namespace {

using namespace std::string_literals;

TEST_F(SheetTest, TwoTabsAndOnlyTheDescribedControlsShown)
{
    StartUnit();
    MakeSheet();
    QTabWidget& tabs = m_sheet->Tabs();
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.widget(0), &Page());
    EXPECT_EQ(tabs.tabText(0), Text(TextId::UpdatePageTitle));
    EXPECT_EQ(tabs.tabText(1), "關於");
    EXPECT_EQ(m_sheet->AboutPage().VersionText().toStdString(), AboutText(AppFileVersion()));

    for (Ctl id : {Ctl::Port, Ctl::Update, Ctl::Progress, Ctl::Status, Ctl::ProgressText}) {
        EXPECT_TRUE(Page().Control(id)->isVisibleTo(m_sheet.get())) << static_cast<int>(id);
    }
    for (Ctl id :
         {Ctl::DbUpload, Ctl::Browse, Ctl::ClearPoi, Ctl::Query, Ctl::DbCheck, Ctl::DbVersion, Ctl::SpareStatus,
          Ctl::DeviceId, Ctl::DbFileLabel, Ctl::RegionCombo, Ctl::FwVersion, Ctl::DbOnly, Ctl::Region}) {
        EXPECT_FALSE(Page().Control(id)->isVisibleTo(m_sheet.get())) << static_cast<int>(id);
    }
    EXPECT_EQ(Button(Ctl::Update)->text(), Text(TextId::UpdateCaption));
    EXPECT_EQ(Combo()->currentText(), kUnitPort) << "no settings file: the first listed port";
    EXPECT_TRUE(Edit(Ctl::Status)->isReadOnly());
}

TEST_F(SheetTest, AdvancedModeShowsTheHiddenButtons)
{
    StartUnit();
    MakeSheet(true);
    for (Ctl id : {Ctl::DbUpload, Ctl::Browse, Ctl::ClearPoi, Ctl::Query, Ctl::DbOnly}) {
        EXPECT_TRUE(Page().Control(id)->isVisibleTo(m_sheet.get())) << static_cast<int>(id);
    }
    EXPECT_EQ(m_sheet->Tabs().count(), 4) << "the device parameter and voice file pages join";
}

TEST_F(SheetTest, UpdateFromTheButtonEndsInTheSuccessBox)
{
    StartUnit({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    MakeSheet();
    Page().SetGivenDbFile(m_db);
    Button(Ctl::Update)->click();
    EXPECT_TRUE(m_sheet->Busy());
    EXPECT_EQ(Button(Ctl::Update)->text(), Text(TextId::UpdatingCaption));
    EXPECT_FALSE(Combo()->isEnabled());

    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));
    EXPECT_EQ(m_sim->FilesReceived(), (std::vector<std::uint16_t>{0xFF00, 0xFF01, 0xFF02}));
    EXPECT_EQ(m_sim->Deletes().size(), 3u);

    // Each file's progress reached its end on the page, in the sheet's text.
    const QRegularExpression complete(R"(^(\d+\.\d) KB / \1 KB$)");
    int completeFiles = 0;
    for (const std::string& text : m_progressTexts) {
        completeFiles += complete.match(QString::fromStdString(text)).hasMatch() ? 1 : 0;
    }
    EXPECT_GE(completeFiles, 1);

    EXPECT_FALSE(m_sheet->Busy());
    EXPECT_EQ(Button(Ctl::Update)->text(), Text(TextId::UpdateCaption));
    EXPECT_TRUE(Button(Ctl::Update)->isEnabled());
    EXPECT_TRUE(Combo()->isEnabled());
    EXPECT_FALSE(Page().WaitDialog().isVisible());
    EXPECT_TRUE(Edit(Ctl::ProgressText)->text().isEmpty());
    EXPECT_TRUE(m_sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// While a run is alive nothing starts a second one: not a tab switch that shows the page again,
// not a press of the Update button (or of the window's default button), and the wait dialog keeps
// the window from being used at all.
TEST_F(SheetTest, ARunningUpdateCannotBeJoinedByASecond)
{
    StartUnit({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    MakeSheet();
    Page().SetGivenDbFile(m_db);
    Button(Ctl::Update)->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Page().WaitDialog().isVisible(); }, kRunTimeoutMs));
    EXPECT_EQ(Page().WaitDialog().windowModality(), Qt::WindowModal);

    m_sheet->Tabs().setCurrentIndex(1);
    m_sheet->Tabs().setCurrentIndex(0);
    EXPECT_FALSE(Button(Ctl::Update)->isEnabled()) << "showing the page again keeps the run's controls off";
    EXPECT_FALSE(Combo()->isEnabled());
    Controller().OnBnClickedUpdate();
    Controller().OnBnClickedQuery();
    EXPECT_EQ(Button(Ctl::Update)->text(), Text(TextId::UpdatingCaption)) << "the press ended nothing";

    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));
    EXPECT_EQ(m_sim->FilesReceived(), (std::vector<std::uint16_t>{0xFF00, 0xFF01, 0xFF02})) << "one run only";
}

// A database given with the port-number command is uploaded by that run only: the next press of
// the Update button downloads as usual.
TEST_F(SheetTest, AGivenDatabaseBelongsToTheRunItWasGivenFor)
{
    StartUnit();
    // An update server nobody answers for: a download is seen by its message.
    std::ofstream(m_dir / "program" / "VekConfig.ini") << "[Update]\nHost=127.0.0.1:1\n";
    MakeSheet();
    Page().SetGivenDbFile(m_db);
    Button(Ctl::Update)->click();
    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    ASSERT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));

    m_boxes.clear();
    Button(Ctl::Update)->click();
    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_EQ(m_boxes, (std::vector<ShownBox>{{"HTTP 錯誤，錯誤碼:2", Text(TextId::VekCaption), false}}));
    EXPECT_EQ(m_sim->FilesReceived().size(), 3u) << "the given file was not sent again";
}

struct FailureCase {
    const char* name;
    const char* port;
    bool database;  // the given file is a database
    const char* text;
    const char* caption;
};

TEST_F(SheetTest, FailuresEndInTheirBoxAndLeaveThePageIdle)
{
    const FailureCase cases[] = {
        {"not a database", kUnitPort, false, Text(TextId::BadDatabase), CUploadDBDlg::kApplicationTitle},
        {"port cannot be opened", "ttyACM3", true, Text(TextId::CannotOpenPort), Text(TextId::ErrorCaption)},
    };
    StartUnit({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    ListDeadPort("ttyACM3");
    const fs::path notDatabase = m_dir / "notes.bin";
    std::ofstream(notDatabase, std::ios::binary) << "%CDX and then more bytes than a header has in it.......";
    MakeSheet();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        Page().SetGivenDbFile(c.database ? m_db : notDatabase);
        Combo()->setCurrentText(c.port);
        Button(Ctl::Update)->click();
        ASSERT_TRUE(WaitForBox());
        Page().WaitForRunsToEnd();
        EXPECT_EQ(m_boxes, (std::vector<ShownBox>{{c.text, c.caption, false}}));
        EXPECT_FALSE(m_sheet->Busy());
        EXPECT_EQ(Button(Ctl::Update)->text(), Text(TextId::UpdateCaption));
        EXPECT_TRUE(Button(Ctl::Update)->isEnabled());
        EXPECT_FALSE(m_sheet->Serial()->IsOpen());
    }
    EXPECT_EQ(m_sim->RequestCount(996), 0u) << "nothing in the unit was touched";
}

TEST_F(SheetTest, WindowRefusesToCloseWhileBusyAndClosesWhenIdle)
{
    StartUnit();
    MakeSheet();
    // A file that is not a database ends the run before any transfer.
    const fs::path notDatabase = m_dir / "notes.bin";
    std::ofstream(notDatabase, std::ios::binary) << "%CDX and then more bytes than a header has in it.......";
    Page().SetGivenDbFile(notDatabase);
    Button(Ctl::Update)->click();
    ASSERT_TRUE(m_sheet->Busy());

    EXPECT_FALSE(m_sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(m_sheet->close());
    QTest::keyClick(m_sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_sheet->isVisible());

    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_TRUE(m_sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(m_sheet->close());
    EXPECT_FALSE(m_sheet->isVisible());
}

// Sleep, logoff or shutdown in the middle of a run would leave the unit without its database: the
// system is held from the lock to the unlock of every run, the ones that fail included.
TEST_F(SheetTest, TheSystemIsHeldWhileARunHoldsTheLockAndFreedAfterwards)
{
    StartUnit({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    MakeSheet();
    EXPECT_FALSE(m_powerHold.held);
    const fs::path notDatabase = m_dir / "notes.bin";
    std::ofstream(notDatabase, std::ios::binary) << "%CDX and then more bytes than a header has in it.......";
    for (const fs::path& db : {m_db, notDatabase}) {
        m_boxes.clear();
        Page().SetGivenDbFile(db);
        Button(Ctl::Update)->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_powerHold.held; }, kRunTimeoutMs)) << db;
        EXPECT_TRUE(m_sheet->PowerRule().DeviceWork());
        ASSERT_TRUE(WaitForBox());
        Page().WaitForRunsToEnd();
        EXPECT_FALSE(m_powerHold.held) << db;
        EXPECT_FALSE(m_sheet->PowerRule().DeviceWork());
    }
    EXPECT_EQ(m_powerHold.reasons, (std::vector<std::string>(2, Text(TextId::DeviceWorkReason))));
    EXPECT_EQ(m_boxes.back().text, Text(TextId::BadDatabase));
}

// Runs `call` on a thread of its own while this thread serves the window; false if it did not
// return in time.
template <typename Call>
bool CallFromWorker(Call call)
{
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        call();
        returned = true;
    });
    const bool done = QTest::qWaitFor([&] { return returned.load(); }, kRunTimeoutMs);
    worker.join();
    return done;
}

struct ProgressCase {
    int done;
    int total;
    const char* text;
};

TEST_F(SheetTest, TransferProgressFromTheTransferringThreadShowsOnThePage)
{
    const ProgressCase cases[] = {
        {512, 1000, "512.0 Bytes / 1000.0 Bytes"},
        {512, 1024, "0.5 KB / 1.0 KB"},
        {8192, 1146880, "8.0 KB / 1120.0 KB"},
    };
    MakeSheet();
    auto* bar = qobject_cast<QProgressBar*>(Page().Control(Ctl::Progress));

    // The voice page's run: the update page stays as it is.
    m_sheet->State().runPage = SheetPage::Voice;
    ASSERT_TRUE(CallFromWorker([this] { m_sheet->OnTransferProgress(1, 2); }));
    EXPECT_TRUE(Edit(Ctl::ProgressText)->text().isEmpty());

    m_sheet->State().runPage = SheetPage::Update;
    for (const ProgressCase& c : cases) {
        // The call returns only once the window has shown the figures.
        ASSERT_TRUE(CallFromWorker([&] { m_sheet->OnTransferProgress(c.done, c.total); }));
        EXPECT_EQ(Edit(Ctl::ProgressText)->text().toStdString(), c.text);
        EXPECT_EQ(bar->maximum(), c.total);
        EXPECT_EQ(bar->value(), c.done);
    }
}

// Sends the command from another thread, as another program would, while this thread serves the
// window; true when the window took it. `error` gets what the sender says otherwise.
bool Send(const QString& server, const std::string& text, QString* error = nullptr)
{
    auto sent = std::async(std::launch::async, [server, text, error] {
        return SendPortCommand(server, QByteArray::fromStdString(text), error);
    });
    const bool answered = QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kRunTimeoutMs);
    return answered && sent.get();
}

TEST_F(SheetTest, PortCommandSelectsThePortByNumberAndStartsAnUpdate)
{
    StartUnit();
    ListDeadPort("ttyACM3");
    MakeSheet();
    ASSERT_EQ(Combo()->currentText(), "ttyACM3");
    const QString server = m_sheet->CommandServerName();
    ASSERT_FALSE(server.isEmpty());

    ASSERT_TRUE(Send(server, m_db.string() + ",7"));
    EXPECT_EQ(Combo()->currentText(), kUnitPort);
    EXPECT_EQ(qobject_cast<QLabel*>(Page().Control(Ctl::DbFileLabel))->text().toStdString(), m_db.string());
    // The answer says the update has started, not that it will.
    EXPECT_TRUE(m_sheet->Busy());
    EXPECT_FALSE(Send(server, m_db.string() + ",3")) << "a second command while the run goes on";

    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));
    EXPECT_EQ(Combo()->currentText(), kUnitPort);
}

// With units on ports 3 and 7, a command for port 9 must not update either of them.
TEST_F(SheetTest, APortCommandForAPortThatIsNotListedIsRefusedNamingTheListedPorts)
{
    StartUnit();
    ListDeadPort("ttyACM3");
    MakeSheet();
    Combo()->setCurrentIndex(1);
    const QString server = m_sheet->CommandServerName();
    QString error;
    EXPECT_FALSE(Send(server, m_db.string() + ",9", &error));
    EXPECT_TRUE(error.contains("port 9 is not listed; units are listed on ttyACM3, ttyACM7")) << error.toStdString();
    EXPECT_FALSE(Send(server, m_db.string() + ",07x", &error)) << "a port number is digits only";
    EXPECT_TRUE(error.contains("port number in digits")) << error.toStdString();
    QTest::qWait(100);
    EXPECT_FALSE(m_sheet->Busy());
    EXPECT_EQ(m_sim->RequestCount(), 0u);
    EXPECT_EQ(Combo()->currentText(), kUnitPort) << "the selection is left as it was";
    EXPECT_TRUE(qobject_cast<QLabel*>(Page().Control(Ctl::DbFileLabel))->text().isEmpty());
}

// The window opened with nothing plugged in; the unit comes afterwards.
TEST_F(SheetTest, AUnitPluggedInWhileTheWindowIsOpenIsListedAndSelected)
{
    MakeSheet();
    ASSERT_EQ(Combo()->count(), 0);
    StartUnit();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Combo()->count() == 1; }, kRunTimeoutMs)) << "never listed";
    EXPECT_EQ(Combo()->currentText(), kUnitPort);

    // A second unit: the chosen one stays chosen; the first unit gone: nothing else is chosen.
    ListDeadPort("ttyACM3");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Combo()->count() == 2; }, kRunTimeoutMs));
    EXPECT_EQ(Combo()->currentText(), kUnitPort);
    ASSERT_TRUE(fakesys::RemoveTty(SysRoot(), kUnitPort));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Combo()->count() == 1; }, kRunTimeoutMs));
    EXPECT_EQ(Combo()->currentIndex(), -1);

    // Plugged in again: the update goes to it.
    ASSERT_TRUE(fakesys::AddUsbTty(SysRoot(), kUnitPort, kUnitProduct));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Combo()->count() == 2; }, kRunTimeoutMs));
    EXPECT_EQ(Combo()->currentText(), kUnitPort);
    Page().SetGivenDbFile(m_db);
    Button(Ctl::Update)->click();
    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));
}

// A command that arrives right after the unit was plugged in, before any look at the ports.
TEST_F(SheetTest, APortCommandRescansThePortsFirst)
{
    MakeSheet();
    ASSERT_EQ(Combo()->count(), 0);
    StartUnit();
    ASSERT_TRUE(Send(m_sheet->CommandServerName(), m_db.string() + ",7"));
    EXPECT_EQ(Combo()->currentText(), kUnitPort);
    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    EXPECT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));
}

TEST_F(SheetTest, MalformedPortCommandsStartNothing)
{
    StartUnit();
    MakeSheet();
    const QString server = m_sheet->CommandServerName();
    const std::string refused[] = {
        "no comma at all",
        m_db.string() + ",",
        m_db.string() + ",port7",
        "/data,old/db.bin,7",
        "/" + std::string(300, 'a') + ",7",
        m_db.string() + ",7\0extra"s,
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(Send(server, text)) << text;
    }
    QTest::qWait(100);
    EXPECT_FALSE(m_sheet->Busy());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_sim->RequestCount(), 0u);
    EXPECT_TRUE(qobject_cast<QLabel*>(Page().Control(Ctl::DbFileLabel))->text().isEmpty());
}

}  // namespace
}  // namespace apptest
