// Whole update runs against the simulated unit, seen through the view the runs drive.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "device/serial_comm.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"
#include "support/https_test_server.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"
#include "tools/mkdb/synthetic_db.h"
#include "tools/sim/in_process_unit.h"
#include "update/program_folder.h"
#include "update/update_page.h"
#include "update/update_texts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
            ("vek-update-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "program");
        fs::create_directories(m_dir / "given");
        SetProgramFolder(m_dir / "program");

        m_db = m_dir / "given" / "TW_DB.bin";
        SyntheticDbOptions options;
        options.g1 = 3;
        options.g2 = 5;
        options.records = 1500;  // about 54 KB: several full frames of either size
        options.tailBytes = 7;
        ASSERT_TRUE(WriteSyntheticDb(m_db, options));
    }

    void TearDown() override
    {
        m_page.reset();
        m_serial.reset();
        m_sim.reset();
        SetProgramFolder({});
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    void StartUnit(const std::string& firmware, std::vector<vsim::SimFileEntry> files)
    {
        vsim::SimConfig config;
        config.mainFirmware = firmware;
        config.files = std::move(files);
        config.linkState = 1;
        m_sim = std::make_unique<vsim::InProcessUnit>(config);
        m_serial = std::make_unique<CSerialComm>(TransferProgressFn{}, m_sim->MakePort());
        m_page = std::make_unique<UpdatePage>(m_view, *m_serial, m_sheet);
        m_view.SetPorts({m_sim->PortName()});
        m_view.SelectPort(0);
        m_view.SetText(Ctl::Update, texts::kUpdateCaption);
        m_view.SetText(Ctl::ClearPoi, texts::kClearPoiCaption);
        m_view.SetText(Ctl::Query, texts::kQueryCaption);
    }

    void RunUpdateWithGivenFile()
    {
        m_page->SetGivenDbFile(m_db);
        m_page->OnBnClickedUpdate();
        m_page->WaitUntilIdle();
    }

    // The pieces the unit should end up holding, cut from the same database here.
    std::map<std::uint16_t, Bytes> ExpectedPieces(bool indexFile)
    {
        const fs::path out = m_dir / "expected";
        fs::create_directories(out);
        fs::copy_file(m_db, out / "db.bin");
        CDbPreparation preparation;
        fs::path ff00, ff01, ff02;
        EXPECT_TRUE(preparation.PrepareHeaderFile(out / "db.bin", ff00));
        EXPECT_TRUE(preparation.PrepareIndexFile(out / "db.bin", ff01));
        EXPECT_TRUE(preparation.PrepareRecordFile(out / "db.bin", ff02));
        if (indexFile) {
            EXPECT_TRUE(BuildIndexFile(ff01, out / "Index.bin"));
            ff01 = out / "Index.bin";
        }
        return {{0xFF00, ReadBytes(ff00)}, {0xFF01, ReadBytes(ff01)}, {0xFF02, ReadBytes(ff02)}};
    }

    bool Requested(const std::string& prefix)
    {
        for (const auto& request : m_sim->Requests()) {
            if (request.text.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    std::size_t LargestFrame()
    {
        std::size_t largest = 0;
        for (const auto& frame : m_sim->Frames()) {
            largest = std::max(largest, frame.size);
        }
        return largest;
    }

    void ExpectNoWorkFilesLeft()
    {
        EXPECT_FALSE(fs::exists(m_dir / "given" / "FF00.bin"));
        EXPECT_FALSE(fs::exists(m_dir / "given" / "FF01.bin"));
        EXPECT_FALSE(fs::exists(m_dir / "given" / "FF02.bin"));
        for (const char* name : {"FF00.bin", "FF01.bin", "FF02.bin", "Index.bin", "ULDB.bin", "ULDB.bin.part"}) {
            EXPECT_FALSE(fs::exists(m_dir / "program" / name)) << name;
        }
    }

    fs::path m_dir;
    fs::path m_db;
    RecordingView m_view;
    std::unique_ptr<vsim::InProcessUnit> m_sim;
    std::unique_ptr<CSerialComm> m_serial;
    SheetState m_sheet;
    std::unique_ptr<UpdatePage> m_page;
};

TEST_F(UpdateRunTest, NewerFirmwareGetsIndexFileLargeFramesAndRegionQuery)
{
    StartUnit("2.4.1", {{0xFF00, 11}, {0xFF01, 12}, {0xFF02, 13}});
    RunUpdateWithGivenFile();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded});
    EXPECT_TRUE(m_page->LastOutcome().Succeeded());
    const auto deletes = m_sim->Deletes();
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].id, 0xFF02);
    EXPECT_EQ(deletes[1].id, 0xFF01);
    EXPECT_EQ(deletes[2].id, 0xFF00);
    EXPECT_TRUE(Requested("$PROY996,13*"));
    EXPECT_TRUE(Requested("$PROY108,7,"));
    EXPECT_EQ(LargestFrame(), 11264u);
    for (const auto& [id, bytes] : ExpectedPieces(true)) {
        EXPECT_EQ(m_sim->StoredFile(id), bytes) << std::hex << id;
    }
    EXPECT_TRUE(fs::exists(m_db)) << "a database the user chose is not deleted";
    ExpectNoWorkFilesLeft();
    EXPECT_FALSE(m_serial->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
    EXPECT_EQ(m_view.Text(Ctl::Update), texts::kUpdateCaption);
    EXPECT_EQ(m_view.Text(Ctl::FwVersion), "2.4.1");
    EXPECT_EQ(m_view.Text(Ctl::Region), "台灣");
}

TEST_F(UpdateRunTest, LegacyFirmwareGetsPlainIndexSmallFramesAndNoRegionQuery)
{
    // FF02 listed with the value 0: its delete request carries 44.
    StartUnit("1.0.0.3", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 0}});
    RunUpdateWithGivenFile();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded});
    EXPECT_TRUE(Requested("$PROY996,44*"));
    EXPECT_FALSE(Requested("$PROY108,7,"));
    EXPECT_EQ(LargestFrame(), 8192u);
    for (const auto& [id, bytes] : ExpectedPieces(false)) {
        EXPECT_EQ(m_sim->StoredFile(id), bytes) << std::hex << id;
    }
    EXPECT_TRUE(m_sheet.legacyFirmware);
}

// Firmware 1.0.0.3 sends its database date as four raw bytes: a day of 13 is a CR, a month or day
// of 10 a LF. The whole update goes through all the same, and the page shows the unit's version.
TEST_F(UpdateRunTest, LegacyUnitWhoseDateHoldsLineEndBytesIsUpdated)
{
    const struct {
        int year, month, day;
        const char* shown;
    } dates[] = {{2023, 10, 13, "202310130042"}, {2024, 11, 13, "202411130042"}, {2024, 10, 10, "202410100042"}};
    const std::map<std::uint16_t, Bytes> expected = ExpectedPieces(false);
    for (const auto& date : dates) {
        SCOPED_TRACE(date.shown);
        m_page.reset();
        m_serial.reset();
        StartUnit("1.0.0.3", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
        m_sim->UpdateConfig([&date](vsim::SimConfig& c) {
            c.dbYear = date.year;
            c.dbMonth = date.month;
            c.dbDay = date.day;
        });
        m_view.ClearMessages();
        RunUpdateWithGivenFile();

        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded});
        EXPECT_EQ(m_view.Text(Ctl::DbVersion), date.shown);
        for (const auto& [id, bytes] : expected) {
            EXPECT_EQ(m_sim->StoredFile(id), bytes) << std::hex << id;
        }
    }
}

TEST_F(UpdateRunTest, NothingListedMeansNothingDeleted)
{
    StartUnit("1.2", {});
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded});
    EXPECT_EQ(m_sim->RequestCount(996), 0u);
    EXPECT_EQ(m_view.Text(Ctl::DbVersion), "裝置內無測速照相資料庫");
}

TEST_F(UpdateRunTest, AFileThatIsNotADatabaseStopsBeforeAnyDelete)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const Bytes good = ReadBytes(m_db);
    // The last one is whole up to half-way through its records: its index points past its end.
    const std::size_t recordsStart = 44 + 16 * 15 + 4;
    for (const std::string& content : {std::string("%CDX and then some more bytes than a header has in it...."),
                                       std::string("%CDB012345"), std::string(good.begin(), good.begin() + 100),
                                       std::string(good.begin(), good.begin() + recordsStart + 700 * 36)}) {
        SCOPED_TRACE(content.size());
        std::ofstream(m_db, std::ios::binary | std::ios::trunc) << content;
        m_view.ClearMessages();
        RunUpdateWithGivenFile();
        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kBadDatabase});
        EXPECT_EQ(m_sim->RequestCount(996), 0u);
        EXPECT_EQ(m_sim->RequestCount(999), 0u);
        EXPECT_FALSE(m_serial->IsOpen());
        ExpectNoWorkFilesLeft();
    }
}

// The pieces are cut in the program folder: files of the user's that share their names beside a
// given database are neither overwritten nor deleted.
TEST_F(UpdateRunTest, UsersOwnFilesBesideAGivenDatabaseAreLeftAlone)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    for (const char* name : {"FF00.bin", "FF01.bin", "FF02.bin", "Index.bin"}) {
        std::ofstream(m_dir / "given" / name) << "the user's own " << name;
    }
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded});
    for (const char* name : {"FF00.bin", "FF01.bin", "FF02.bin", "Index.bin"}) {
        const Bytes bytes = ReadBytes(m_dir / "given" / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("the user's own ") + name);
        EXPECT_FALSE(fs::exists(m_dir / "program" / name)) << name;
    }
    EXPECT_EQ(m_sim->StoredFile(0xFF02), ExpectedPieces(true)[0xFF02]);
}

TEST_F(UpdateRunTest, AMissingDatabaseFileStopsBeforeAnyDeleteAndIsNotCreated)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    fs::remove(m_db);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kDatabaseFileError});
    EXPECT_EQ(m_sim->RequestCount(996), 0u);
    EXPECT_FALSE(fs::exists(m_db));
}

TEST_F(UpdateRunTest, ARefusedDeleteEndsTheRunWithItsMessage)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    m_sim->Faults().SetRefuseDelete(true);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kDeleteFailed});
    EXPECT_EQ(m_sim->RequestCount(996), 2u) << "FF02 twice, FF01 and FF00 never";
    EXPECT_EQ(m_sim->RequestCount(999), 0u);
    EXPECT_FALSE(m_serial->IsOpen());
    const RunOutcome outcome = m_page->LastOutcome();
    EXPECT_EQ(outcome.result, RunResult::DeleteFailed);
    EXPECT_EQ(outcome.piece, "FF02.bin");
    EXPECT_FALSE(outcome.unitDatabaseChanged) << "nothing was deleted yet";
    ExpectNoWorkFilesLeft();
}

TEST_F(UpdateRunTest, AFailedHeaderTransferIsReportedThenReplugIsOffered)
{
    StartUnit("2.4.1", {});
    m_sim->Faults().RefuseFrame(1, 2);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUploadFailed});
    EXPECT_TRUE(m_view.Logged("replug"));
    EXPECT_TRUE(fs::exists(m_db));
    ExpectNoWorkFilesLeft();
    EXPECT_TRUE(m_view.SheetEnabled()) << "no new run: the page is unlocked";
    EXPECT_FALSE(m_sheet.busy);
}

TEST_F(UpdateRunTest, AFailedRecordTransferGoesStraightToReplugAndTheRetrySucceeds)
{
    StartUnit("2.4.1", {});
    // The user pulls the cable at once and plugs it in again.
    m_view.replugCancelled = false;
    auto looks = std::make_shared<std::atomic<int>>(0);
    m_page->SetUnitPresence([looks] { return ++*looks > 1; }, {1ms, 1ms, 1ms, 1ms});
    // FF00 and Index.bin are one frame each; FF02's first frame is the third.
    m_sim->Faults().RefuseFrame(3, 2);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded})
        << "no message for the failed FF02, then the new run's success";
    EXPECT_TRUE(m_view.Logged("replug"));
    EXPECT_TRUE(m_view.Logged("prompt:plug-in"));
    EXPECT_TRUE(m_page->LastOutcome().Succeeded());
    EXPECT_EQ(m_sim->StoredFile(0xFF02), ExpectedPieces(true)[0xFF02]);
}

// Cancelled in the middle of a transfer (Ctrl-C on the command line): the run ends at once, no
// work file stays, and the outcome says that the unit now lacks its database.
TEST_F(UpdateRunTest, ACancelledTransferCleansUpAndSaysTheUnitNeedsAnotherRun)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    m_serial->SetProgressCallback([this](int, int) { m_page->CancelRuns(); });
    const auto start = std::chrono::steady_clock::now();
    RunUpdateWithGivenFile();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "no waits sat out";
    const RunOutcome outcome = m_page->LastOutcome();
    EXPECT_EQ(outcome.result, RunResult::Cancelled);
    EXPECT_TRUE(outcome.unitDatabaseChanged);
    EXPECT_NE(DescribeOutcome(outcome).find("run the update again"), std::string::npos);
    EXPECT_FALSE(m_view.Logged("replug")) << "a cancelled run does not ask for a replug";
    EXPECT_FALSE(m_serial->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
    ExpectNoWorkFilesLeft();
}

TEST_F(UpdateRunTest, AFailedDatabaseVersionQueryShowsOnlyItsMessage)
{
    StartUnit("1.2", {});
    // Replies to 108 from now: main firmware, then the database version (twice).
    m_sim->Faults().DropReply(108, 2);
    m_sim->Faults().DropReply(108, 3);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kDbVersionFailed});
    EXPECT_FALSE(Requested("$PROY108,2,"));
    EXPECT_FALSE(m_serial->IsOpen());
}

TEST_F(UpdateRunTest, AFailedDeviceIdQueryShowsOnlyItsMessage)
{
    StartUnit("1.2", {});
    m_sim->Faults().DropReply(108, 3);
    m_sim->Faults().DropReply(108, 4);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kDeviceIdFailed});
    EXPECT_EQ(m_sim->RequestCount(999), 0u);
}

TEST_F(UpdateRunTest, APortThatCannotBeOpenedIsReported)
{
    StartUnit("2.4.1", {});
    m_view.SetPorts({(m_dir / "no-such-port").string()});
    m_view.SelectPort(0);
    m_page->OnBnClickedUpdate();
    m_page->WaitUntilIdle();
    EXPECT_TRUE(m_view.Logged(std::string("message:") + texts::kCannotOpenPort + "|" + texts::kErrorCaption));
    EXPECT_EQ(m_view.Text(Ctl::Update), texts::kUpdateCaption);
    EXPECT_FALSE(m_sheet.busy);
}

TEST_F(UpdateRunTest, QueryRunShowsVersionsAndEndsIdle)
{
    StartUnit("2.4.1", {});
    m_page->OnBnClickedQuery();
    m_page->WaitUntilIdle();
    EXPECT_TRUE(m_view.Messages().empty());
    EXPECT_EQ(m_view.Text(Ctl::FwVersion), "2.4.1");
    EXPECT_EQ(m_view.Text(Ctl::DbVersion), "202312010042");
    EXPECT_FALSE(m_serial->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
    EXPECT_EQ(m_sim->RequestCount(995), 0u);
}

TEST_F(UpdateRunTest, PoiClearRunAsksThenClears)
{
    StartUnit("2.4.1", {});
    m_sim->UpdateConfig([](vsim::SimConfig& c) { c.poiCount = 12; });
    m_page->OnBnClickedClearPoi();
    m_page->WaitUntilIdle();
    EXPECT_TRUE(m_view.Logged(std::string("ask:") + texts::kAskClearPoi));
    EXPECT_TRUE(m_view.Logged(std::string("message:") + texts::kPoiCleared + "|" + texts::kVekCaption));
    EXPECT_EQ(m_sim->PoiCount(), 0);
    EXPECT_FALSE(m_sheet.busy);
}

TEST_F(UpdateRunTest, DownloadedDatabaseIsInstalledAndThenDeleted)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    HttpsTestServer server;
    const Bytes body = ReadBytes(m_db);
    server.ServeBody("/ftp/SCDB/TW_ULDB.bin", std::string(body.begin(), body.end()));
    ASSERT_TRUE(server.Start());
    m_page->SetUpdateServer({"127.0.0.1:" + std::to_string(server.Port()), server.CaFile().string(), "the test"});
    m_page->OnBnClickedUpdate();
    m_page->WaitUntilIdle();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kUpdateSucceeded});
    EXPECT_EQ(m_sim->StoredFile(0xFF02), ExpectedPieces(true)[0xFF02]);
    EXPECT_FALSE(fs::exists(m_dir / "program" / "ULDB.bin"));
    EXPECT_FALSE(fs::exists(m_dir / "program" / "FF02.bin"));
}

TEST_F(UpdateRunTest, AFailedDownloadEndsTheRunBeforeAnyDelete)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    HttpsTestServer server;
    server.ServeStatus("/ftp/SCDB/TW_ULDB.bin", 404);
    ASSERT_TRUE(server.Start());
    std::ofstream(m_dir / "program" / "ULDB.bin") << "older";
    m_page->SetUpdateServer({"127.0.0.1:" + std::to_string(server.Port()), server.CaFile().string(), "the test"});
    m_page->OnBnClickedUpdate();
    m_page->WaitUntilIdle();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{"HTTP 錯誤，錯誤碼:404"});
    EXPECT_EQ(m_sim->RequestCount(996), 0u);
    EXPECT_EQ(ReadBytes(m_dir / "program" / "ULDB.bin"), Bytes({'o', 'l', 'd', 'e', 'r'}));
    EXPECT_FALSE(m_serial->IsOpen());
}

// A host setting that names no server: nothing is asked of the network, and both the message and
// the run's last line name the host, the setting and the settings file.
TEST_F(UpdateRunTest, ABadHostSettingIsNamedWithItsFile)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const fs::path settings = m_dir / "program" / "VekConfig.ini";
    for (const char* host : {"https://update.example.com", "update server.example.com", "update.example.com:99999"}) {
        SCOPED_TRACE(host);
        std::ofstream(settings, std::ios::trunc) << "[Update]\nHost=" << host << "\n";
        m_view.ClearMessages();
        m_page->OnBnClickedUpdate();
        m_page->WaitUntilIdle();

        const std::vector<std::string> messages = m_view.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find(std::string("\"") + host + "\""), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("[Update] Host key of " + settings.string()), std::string::npos) << messages[0];
        EXPECT_EQ(messages[1], "HTTP 錯誤，錯誤碼:0");
        const std::string line = DescribeOutcome(m_page->LastOutcome());
        EXPECT_NE(line.find(std::string("\"") + host + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("[Update] Host key of " + settings.string()), std::string::npos) << line;
        EXPECT_EQ(m_sim->RequestCount(996), 0u);
    }
}

// A body that is no database, or a database cut inside its records: the user sees the format
// error, the last line says that the server sent it, why it is none, and which setting names the
// server. Nothing in the unit is deleted.
TEST_F(UpdateRunTest, ADownloadedBodyThatIsNoDatabaseIsExplained)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const Bytes good = ReadBytes(m_db);
    const std::size_t recordsStart = 44 + 16 * 15 + 4;
    const struct {
        const char* name;
        std::string body;
        const char* why;
    } cases[] = {
        {"a web page", "<html><body>Please sign in</body></html>", "does not begin with \"%CDB\""},
        {"cut half-way through its records", std::string(good.begin(), good.begin() + recordsStart + 700 * 36),
         "index entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsTestServer server;
        server.ServeBody("/ftp/SCDB/TW_ULDB.bin", c.body);
        ASSERT_TRUE(server.Start());
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        m_page->SetUpdateServer({host, server.CaFile().string(), "the [Update] Host key of the test"});
        m_view.ClearMessages();
        m_page->OnBnClickedUpdate();
        m_page->WaitUntilIdle();

        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{texts::kBadDatabase});
        const std::string line = DescribeOutcome(m_page->LastOutcome());
        EXPECT_NE(line.find("update server " + host + " sent a file that is not a speed-camera database"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_NE(line.find("the [Update] Host key of the test"), std::string::npos) << line;
        EXPECT_EQ(m_sim->RequestCount(996), 0u);
        EXPECT_FALSE(fs::exists(m_dir / "program" / "ULDB.bin"));
    }
}

}  // namespace
