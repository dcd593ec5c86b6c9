// The session ends while the window runs an update (SIGTERM from the session manager or a
// shutdown, Ctrl-C or a closed terminal): the run ends as closing the window would end it, cleaned
// up, and the window closes.
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "app/session_end_signals.h"
#include "device/serial_comm.h"
#include "sheet_fixture.h"
#include "support/https_test_server.h"
#include "text/catalogue.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;

// Slow enough that the transfer is still going when the signal comes.
constexpr auto kReplyDelay = 30ms;

class SessionEndTest : public SheetTest {
protected:
    // The simulated unit, answering slowly, with a database in it.
    void StartSlowUnit(vsim::SimConfig config = {})
    {
        config.mainFirmware = "2.4.1";
        config.files = {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}};
        config.linkState = 1;
        config.replyDelay = kReplyDelay;
        m_sim = std::make_unique<vsim::VekSimulator>(config);
        ASSERT_TRUE(m_sim->Start());
        ASSERT_TRUE(fakesys::AddUsbTty(SysRoot(), kUnitPort, kUnitProduct));
        std::error_code ec;
        fs::create_symlink(m_sim->SlavePath(), DevDir() / kUnitPort, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    // The window with the session's signals wired to it, as the program wires them.
    void MakeWatchedSheet()
    {
        MakeSheet();
        m_signals = std::make_unique<SessionEndSignals>();
        ASSERT_TRUE(m_signals->Watching());
        QObject::connect(m_signals.get(), &SessionEndSignals::Received, m_sheet.get(),
                         &CVekUtilitySheet::CloseForSessionEnd);
    }

    void TearDown() override
    {
        m_signals.reset();
        SheetTest::TearDown();
    }

    // What the run left in the program folder besides the settings file.
    std::vector<std::string> LeftInProgramFolder() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(m_dir / "program")) {
            if (entry.path().filename() != "VekConfig.ini") {
                left.push_back(entry.path().filename().string());
            }
        }
        return left;
    }

    // The run keeps its download in a folder of its own inside the program folder.
    bool DownloadInProgramFolder() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_dir / "program")) {
            if (entry.path().filename() == "ULDB.bin") {
                return true;
            }
        }
        return false;
    }

    bool WindowClosed()
    {
        return QTest::qWaitFor([this] { return !m_sheet->isVisible(); }, kRunTimeoutMs);
    }

    std::unique_ptr<SessionEndSignals> m_signals;
};

class SessionEndSignalTest : public SessionEndTest, public ::testing::WithParamInterface<int> {};

// A downloaded database being sent: the signal ends the run, the window closes, and neither the
// download nor the pieces are left behind.
TEST_P(SessionEndSignalTest, EndsTheRunningUpdateCleanedUpAndClosesTheWindow)
{
    StartSlowUnit();
    HttpsTestServer server;
    std::ifstream in(m_db, std::ios::binary);
    server.ServeBody("/ftp/SCDB/TW_ULDB.bin", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(server.Start());
    MakeWatchedSheet();
    Controller().SetUpdateServer({"127.0.0.1:" + std::to_string(server.Port()), server.CaFile().string(), "the test"});

    Button(Ctl::Update)->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_progressTexts.empty(); }, kRunTimeoutMs));
    ASSERT_TRUE(DownloadInProgramFolder()) << "the download is there while it is sent";
    ASSERT_TRUE(m_sheet->Busy());

    ASSERT_EQ(std::raise(GetParam()), 0);
    ASSERT_TRUE(WindowClosed());
    EXPECT_FALSE(Controller().RunActive());
    EXPECT_FALSE(m_sheet->Serial()->IsOpen());
    EXPECT_EQ(LeftInProgramFolder(), std::vector<std::string>{});
    EXPECT_LT(m_sim->FilesReceived().size(), 3u) << "the run was ended, not waited for";
    EXPECT_EQ(m_boxes, std::vector<ShownBox>{}) << "nobody is left to answer a box";
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM      ? "SIGTERM"
                                                    : info.param == SIGINT ? "SIGINT"
                                                                           : "SIGHUP");
                         });

// The run waits on a message box when the session ends: the box is closed unanswered, the run
// goes on to its end without another box or the replug dialog, and the window closes. Waiting
// for the run from inside the box would never end.
TEST_F(SessionEndTest, ABoxTheRunWaitsOnIsClosedAndTheRunEnds)
{
    StartSlowUnit();
    m_sim->Faults().RefuseFileFrames(0xFF01, 2);
    MakeWatchedSheet();
    bool signalledWhileOpen = false;
    bool boxAnswered = true;
    Page().SetMessageBoxFn([&](const QString& text, const QString& caption, bool yesNo) {
        m_boxes.push_back({text.toStdString(), caption.toStdString(), yesNo});
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, m_sheet.get());
        // The signal comes while the box is up, so it is handled inside the box's own loop.
        QTimer::singleShot(100, &box, [&] {
            signalledWhileOpen = box.isVisible();
            std::raise(SIGTERM);
        });
        boxAnswered = box.exec() == QMessageBox::Ok;
        return boxAnswered;
    });
    Page().SetGivenDbFile(m_db);

    Button(Ctl::Update)->click();
    ASSERT_TRUE(WindowClosed());
    EXPECT_TRUE(signalledWhileOpen);
    EXPECT_FALSE(boxAnswered) << "the box was closed, not answered";
    EXPECT_EQ(m_boxes, (std::vector<ShownBox>{{Text(TextId::UploadFailed), CUploadDBDlg::kApplicationTitle, false}}))
        << "no box after the session ended";
    EXPECT_FALSE(Controller().RunActive());
    EXPECT_FALSE(Page().ReplugDialog().isVisible());
    EXPECT_EQ(LeftInProgramFolder(), std::vector<std::string>{});
}

// A write to a reader that went away fails as a write; it does not end the program.
TEST_F(SessionEndTest, ABrokenPipeDoesNotEndTheProgram)
{
    MakeWatchedSheet();
    ASSERT_EQ(std::raise(SIGPIPE), 0);
    ASSERT_EQ(std::raise(SIGXFSZ), 0);
    QTest::qWait(100);
    EXPECT_TRUE(m_sheet->isVisible());
}

}  // namespace
}  // namespace apptest
