// Whole update runs against the simulated unit, seen through the view the runs drive.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "device/serial_comm.h"
#include "protocol/db_pieces.h"
#include "protocol/index_file.h"
#include "support/fifo_unblocker.h"
#include "support/https_test_server.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"
#include "tools/mkdb/synthetic_db.h"
#include "tools/sim/in_process_unit.h"
#include "update/db_upload.h"
#include "update/formatted_text.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "update/update_page.h"
#include "update/update_presenter.h"
#include "text/catalogue.h"
#include "update/outcome_line.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The recording view, also telling a test the moment a message box is shown.
class MessageWatchingView : public RecordingView {
public:
    std::function<void(const std::string&)> onMessage;

    void Message(const std::string& text, const std::string& caption) override
    {
        if (onMessage) {
            onMessage(text);
        }
        RecordingView::Message(text, caption);
    }
};

// What the program folder holds besides the settings file, by name.
std::vector<std::string> ProgramFolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename() != "VekConfig.ini") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
        // A second unit in one test: the page holds the link, so it goes first.
        m_page.reset();
        m_serial.reset();
        m_sim = std::make_unique<vsim::InProcessUnit>(config);
        m_serial = std::make_unique<CSerialComm>(TransferProgressFn{}, m_sim->MakePort());
        m_page = std::make_unique<UpdatePage>(m_view, *m_serial, m_sheet);
        m_view.SetPorts({m_sim->PortName()});
        m_view.SelectPort(0);
        m_view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
        m_view.SetText(Ctl::ClearPoi, Text(TextId::ClearPoiCaption));
        m_view.SetText(Ctl::Query, Text(TextId::QueryCaption));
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
        // Nor the run's own folder.
        EXPECT_EQ(ProgramFolderEntries(m_dir / "program"), std::vector<std::string>{});
    }

    fs::path m_dir;
    fs::path m_db;
    MessageWatchingView m_view;
    std::unique_ptr<vsim::InProcessUnit> m_sim;
    std::unique_ptr<CSerialComm> m_serial;
    SheetState m_sheet;
    std::unique_ptr<UpdatePage> m_page;
};

TEST_F(UpdateRunTest, NewerFirmwareGetsIndexFileLargeFramesAndRegionQuery)
{
    StartUnit("2.4.1", {{0xFF00, 11}, {0xFF01, 12}, {0xFF02, 13}});
    RunUpdateWithGivenFile();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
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
    EXPECT_EQ(m_view.Text(Ctl::Update), Text(TextId::UpdateCaption));
    EXPECT_EQ(m_view.Text(Ctl::FwVersion), "2.4.1");
    EXPECT_EQ(m_view.Text(Ctl::Region), "台灣");
}

TEST_F(UpdateRunTest, LegacyFirmwareGetsPlainIndexSmallFramesAndNoRegionQuery)
{
    // FF02 listed with the value 0: its delete request carries 44.
    StartUnit("1.0.0.3", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 0}});
    RunUpdateWithGivenFile();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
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

        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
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
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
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
        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::BadDatabase)});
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
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
    for (const char* name : {"FF00.bin", "FF01.bin", "FF02.bin", "Index.bin"}) {
        const Bytes bytes = ReadBytes(m_dir / "given" / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("the user's own ") + name);
        EXPECT_FALSE(fs::exists(m_dir / "program" / name)) << name;
    }
    EXPECT_EQ(m_sim->StoredFile(0xFF02), ExpectedPieces(true)[0xFF02]);
}

// A database path that is no regular file, or does not open, is refused at once with a message
// naming it, before the unit's port is opened: a pipe without a writer would otherwise hold the
// run (and the unit's port) for ever.
TEST_F(UpdateRunTest, ADatabaseThatIsNoRegularFileIsRefusedBeforeThePortIsOpened)
{
    const fs::path fifo = m_dir / "given" / "pipe.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = m_dir / "given" / "socket.bin";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directories(m_dir / "given" / "folder.bin");

    struct Case {
        const char* name;
        fs::path path;
        const char* kind;  // what the message and the last line say the path is
        const char* reason;
    };
    const char* const notAFile = "不是一般檔案";
    const Case cases[] = {
        {"named pipe", fifo, notAFile, "named pipe"},
        {"character device", "/dev/null", notAFile, "device"},
        {"folder", m_dir / "given" / "folder.bin", notAFile, "folder"},
        {"socket", socketPath, notAFile, "socket"},
        {"missing", m_dir / "given" / "missing.bin", "無法讀取", "No such file"},
    };
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_view.ClearMessages();
        FifoUnblocker unblocker(fifo, 5000ms);
        const auto start = std::chrono::steady_clock::now();
        m_page->SetGivenDbFile(c.path);
        m_page->OnBnClickedUpdate();
        m_page->WaitUntilIdle();
        unblocker.Done();

        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        const std::vector<std::string> messages = m_view.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.path.string()), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.kind), std::string::npos) << messages[0];
        EXPECT_EQ(m_sim->RequestCount(), 0u) << "the port is not even opened";
        const RunOutcome outcome = m_page->LastOutcome();
        EXPECT_EQ(outcome.result, RunResult::DatabaseUnreadable);
        EXPECT_EQ(outcome.localFile, c.path.string());
        EXPECT_NE(DescribeOutcome(outcome).find(c.path.string()), std::string::npos);
        EXPECT_NE(DescribeOutcome(outcome).find(c.reason), std::string::npos) << DescribeOutcome(outcome);
        EXPECT_FALSE(m_serial->IsOpen());
        EXPECT_FALSE(m_sheet.busy);
        EXPECT_EQ(m_view.Text(Ctl::Update), Text(TextId::UpdateCaption));
        ExpectNoWorkFilesLeft();
    }
    EXPECT_FALSE(fs::exists(m_dir / "given" / "missing.bin")) << "looking at a missing file does not create it";

    // The same through the browse button and its upload.
    m_view.ClearMessages();
    m_page->SetBrowsedDbFile(m_dir / "given" / "folder.bin");
    m_page->OnBnClickedDbUpload();
    m_page->WaitUntilIdle();
    EXPECT_EQ(m_page->LastOutcome().result, RunResult::DatabaseUnreadable);
    EXPECT_EQ(m_sim->RequestCount(), 0u);
    ::close(listener);
}

TEST_F(UpdateRunTest, ARefusedDeleteEndsTheRunWithItsMessage)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    m_sim->Faults().SetRefuseDelete(true);
    RunUpdateWithGivenFile();
    // No answer the link accepts came: whether the unit deleted FF02 is not known, so the user
    // hears that its database may be incomplete.
    EXPECT_EQ(
        m_view.Messages(),
        std::vector<std::string>{std::string(Text(TextId::DeleteFailed)) + "\n" + Text(TextId::DeleteMayHaveHappened)});
    EXPECT_EQ(m_sim->RequestCount(996), 2u) << "FF02 twice, FF01 and FF00 never";
    EXPECT_EQ(m_sim->RequestCount(999), 0u);
    EXPECT_FALSE(m_serial->IsOpen());
    const RunOutcome outcome = m_page->LastOutcome();
    EXPECT_EQ(outcome.result, RunResult::DeleteFailed);
    EXPECT_EQ(outcome.piece, "FF02.bin");
    EXPECT_TRUE(outcome.unitDatabaseChanged);
    EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::Delete);
    ExpectNoWorkFilesLeft();
}

TEST_F(UpdateRunTest, AFailedHeaderTransferIsReportedThenReplugIsOffered)
{
    StartUnit("2.4.1", {});
    m_sim->Faults().RefuseFrame(1, 2);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UploadFailed)});
    EXPECT_FALSE(m_page->LastOutcome().unitUnplugged) << "the unit refused a frame; it was not unplugged";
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
    const std::string port = m_sim->PortName();
    m_page->SetPortLister([looks, port] { return ++*looks > 1 ? PortScan{{port}, {}} : PortScan{}; });
    m_page->SetReplugTiming({1ms, 1ms, 1ms, 1ms});
    // FF00 and Index.bin are one frame each; FF02's first frame is the third.
    m_sim->Faults().RefuseFrame(3, 2);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)})
        << "no message for the failed FF02, then the new run's success";
    EXPECT_TRUE(m_view.Logged("replug"));
    EXPECT_TRUE(m_view.Logged("prompt:plug-in"));
    EXPECT_TRUE(m_page->LastOutcome().Succeeded());
    EXPECT_EQ(m_sim->StoredFile(0xFF02), ExpectedPieces(true)[0xFF02]);
}

// The unit reached under whatever name the test gives it, and the names the link opened.
class RenamedPort : public SerialPort {
public:
    RenamedPort(std::unique_ptr<SerialPort> port, std::string unitName,
                std::shared_ptr<std::vector<std::string>> opened)
        : m_port(std::move(port)), m_unitName(std::move(unitName)), m_opened(std::move(opened))
    {}
    SerialError Open(const std::string& name) override
    {
        m_opened->push_back(name);
        return m_port->Open(m_unitName);
    }
    void Close() override { m_port->Close(); }
    bool IsOpen() const override { return m_port->IsOpen(); }
    bool WaitForInput(std::chrono::milliseconds timeout) override { return m_port->WaitForInput(timeout); }
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override
    {
        return m_port->Read(buffer, size, timeout);
    }
    bool Write(const std::uint8_t* data, int size) override { return m_port->Write(data, size); }
    void PurgeTransmit() override { m_port->PurgeTransmit(); }
    void ClearError() override { m_port->ClearError(); }
    SerialError LastError() const override { return m_port->LastError(); }

private:
    std::unique_ptr<SerialPort> m_port;
    std::string m_unitName;
    std::shared_ptr<std::vector<std::string>> m_opened;
};

// A dealer's bench: another unit stays plugged in on ttyACM3 while the failed unit is replugged,
// and it comes back in another socket as ttyACM8. The replug is seen, the new run opens ttyACM8,
// and the window's list shows it selected.
TEST_F(UpdateRunTest, AUnitReplugBesideAnotherUnitIsFollowedToItsNewPort)
{
    StartUnit("2.4.1", {});
    auto opened = std::make_shared<std::vector<std::string>>();
    m_page.reset();  // it holds the link that is replaced
    m_serial = std::make_unique<CSerialComm>(
        TransferProgressFn{}, std::make_unique<RenamedPort>(m_sim->MakePort(), m_sim->PortName(), opened));
    m_page = std::make_unique<UpdatePage>(m_view, *m_serial, m_sheet);
    m_view.SetPorts({"ttyACM3", "ttyACM7"});
    m_view.SelectPort(1);
    m_view.replugCancelled = false;
    auto looks = std::make_shared<std::atomic<int>>(0);
    m_page->SetPortLister([looks] {
        const int look = ++*looks;
        return look <= 2 ? PortScan{{"ttyACM3"}, {}} : PortScan{{"ttyACM3", "ttyACM8"}, {}};
    });
    m_page->SetReplugTiming({1ms, 1ms, 1ms, 1ms});
    m_sim->Faults().RefuseFrame(3, 2);
    RunUpdateWithGivenFile();
    EXPECT_TRUE(m_page->LastOutcome().Succeeded()) << DescribeOutcome(m_page->LastOutcome());
    EXPECT_EQ(*opened, (std::vector<std::string>{"ttyACM7", "ttyACM8"}));
    EXPECT_EQ(m_view.Ports(), (std::vector<std::string>{"ttyACM3", "ttyACM8"}));
    EXPECT_EQ(m_view.SelectedPort(), 1);
    EXPECT_EQ(m_sim->StoredFile(0xFF02), ExpectedPieces(true)[0xFF02]);
}

// The unit is pulled out during the record piece: the link clears the port's error after the failed
// write, yet the outcome still says why the transfer failed.
TEST_F(UpdateRunTest, AUnitPulledOutDuringTheTransferIsReportedAsUnplugged)
{
    StartUnit("2.4.1", {});
    m_sim->Faults().DisconnectAfterFrames(3);
    RunUpdateWithGivenFile();
    const RunOutcome pulled = m_page->LastOutcome();
    EXPECT_EQ(pulled.result, RunResult::TransferFailed);
    EXPECT_TRUE(pulled.unitUnplugged);
    EXPECT_NE(DescribeOutcome(pulled).find("the unit was unplugged"), std::string::npos) << DescribeOutcome(pulled);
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
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::DbVersionFailed)});
    EXPECT_FALSE(Requested("$PROY108,2,"));
    EXPECT_FALSE(m_serial->IsOpen());
}

TEST_F(UpdateRunTest, AFailedDeviceIdQueryShowsOnlyItsMessage)
{
    StartUnit("1.2", {});
    m_sim->Faults().DropReply(108, 3);
    m_sim->Faults().DropReply(108, 4);
    RunUpdateWithGivenFile();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::DeviceIdFailed)});
    EXPECT_EQ(m_sim->RequestCount(999), 0u);
}

TEST_F(UpdateRunTest, APortThatCannotBeOpenedIsReported)
{
    StartUnit("2.4.1", {});
    m_view.SetPorts({(m_dir / "no-such-port").string()});
    m_view.SelectPort(0);
    m_page->OnBnClickedUpdate();
    m_page->WaitUntilIdle();
    EXPECT_TRUE(
        m_view.Logged(std::string("message:") + Text(TextId::CannotOpenPort) + "|" + Text(TextId::ErrorCaption)));
    EXPECT_EQ(m_view.Text(Ctl::Update), Text(TextId::UpdateCaption));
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
    EXPECT_TRUE(m_view.Logged(std::string("ask:") + Text(TextId::AskClearPoi)));
    EXPECT_TRUE(m_view.Logged(std::string("message:") + Text(TextId::PoiCleared) + "|" + Text(TextId::VekCaption)));
    EXPECT_EQ(m_sim->PoiCount(), 0);
    EXPECT_FALSE(m_sheet.busy);
}

// The given database's version; the simulated unit holds 2023-12-01 issue 42 until it is sent one.
void WriteDatabaseOfVersion(const fs::path& file, std::uint16_t year, std::uint8_t month, std::uint8_t day,
                            std::uint16_t issue)
{
    SyntheticDbOptions options;
    options.g1 = 3;
    options.g2 = 5;
    options.records = 200;
    options.year = year;
    options.month = month;
    options.day = day;
    options.issue = issue;
    ASSERT_TRUE(WriteSyntheticDb(file, options));
}

TEST_F(UpdateRunTest, WithTheSkipBoxACurrentUnitIsLeftAsItIsWithItsOwnMessage)
{
    const struct {
        const char* name;
        std::uint16_t year;
        std::uint8_t month;
        std::uint16_t issue;
    } cases[] = {{"the unit's own database", 2023, 12, 42}, {"an older database", 2023, 11, 900}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_db);
        WriteDatabaseOfVersion(m_db, c.year, c.month, 1, c.issue);
        StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
        m_view.ClearMessages();
        // The setting as a user leaves it in VekConfig.ini; the page reads it when it is shown.
        ASSERT_TRUE(SaveSkipCurrent(m_dir / "program", true));
        m_page->OnShowWindow(true);
        EXPECT_TRUE(m_view.Checked(Ctl::SkipCurrent));
        RunUpdateWithGivenFile();

        EXPECT_EQ(m_view.Messages(),
                  std::vector<std::string>{FormattedText(Text(TextId::UnitAlreadyCurrent), "202312010042", {})});
        EXPECT_TRUE(m_page->LastOutcome().leftCurrent);
        EXPECT_TRUE(m_sim->Deletes().empty());
        EXPECT_FALSE(Requested("$PROY996"));
        EXPECT_FALSE(Requested("$PROY999"));
        EXPECT_EQ(m_view.Text(Ctl::DbVersion), "202312010042");
        EXPECT_FALSE(m_sheet.busy);
        ExpectNoWorkFilesLeft();
    }
}

TEST_F(UpdateRunTest, TheOfferedVersionIsShownBesideTheUnitsAndAnOlderUnitIsUpdated)
{
    fs::remove(m_db);
    WriteDatabaseOfVersion(m_db, 2024, 3, 7, 1234);
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip box ticked" : "the default flow");
        StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
        m_view.ClearMessages();
        // The advanced mode's box, clicked: the choice is kept for the next start.
        m_view.SetChecked(Ctl::SkipCurrent, skip);
        m_page->OnBnClickedSkipCurrent();
        EXPECT_EQ(LoadSkipCurrent(m_dir / "program"), skip);
        RunUpdateWithGivenFile();
        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
        EXPECT_FALSE(m_page->LastOutcome().leftCurrent);
        EXPECT_EQ(m_page->LastOutcome().unit.offeredDbVersion.year, 2024);
        EXPECT_EQ(m_view.Text(Ctl::OfferedDbVersion), "202403071234");
        EXPECT_EQ(m_sim->Deletes().size(), 3u);
    }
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

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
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

// `--work-dir .` in a folder of the user's: the run cuts its pieces in a folder of its own, so
// files of the user's named like the pieces, or like the download, stay as they were.
TEST_F(UpdateRunTest, UsersOwnFilesInTheProgramFolderAreLeftAlone)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const std::vector<std::string> names = {"FF00.bin",  "FF01.bin", "FF02.bin",
                                            "Index.bin", "ULDB.bin", "ULDB.bin.part"};
    for (const std::string& name : names) {
        std::ofstream(m_dir / "program" / name) << "the user's own " << name;
    }
    // While FF00.bin is sent: the pieces lie in one folder of the run's own, reachable by the user
    // alone.
    std::vector<std::string> duringTransfer;
    fs::perms folderPerms = fs::perms::unknown;
    m_serial->SetProgressCallback([&](std::int64_t, std::int64_t) {
        if (!duringTransfer.empty()) {
            return;
        }
        for (const auto& entry : fs::directory_iterator(m_dir / "program")) {
            if (entry.is_directory()) {
                folderPerms = entry.status().permissions();
                for (const auto& piece : fs::directory_iterator(entry.path())) {
                    duringTransfer.push_back(entry.path().filename().string() + "/" + piece.path().filename().string());
                }
            }
        }
    });
    RunUpdateWithGivenFile();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
    for (const std::string& name : names) {
        const Bytes bytes = ReadBytes(m_dir / "program" / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the user's own " + name);
    }
    ASSERT_EQ(duringTransfer.size(), 3u) << "FF00.bin, Index.bin, FF02.bin";
    EXPECT_EQ(duringTransfer[0].rfind("run-", 0), 0u) << duringTransfer[0];
    EXPECT_EQ(folderPerms, fs::perms::owner_all);
    EXPECT_EQ(ProgramFolderEntries(m_dir / "program"), names) << "the run's folder is gone";
    EXPECT_EQ(m_sim->StoredFile(0xFF01), ExpectedPieces(true)[0xFF01]);
}

// Two runs on one program folder at once (the desktop program and vekutil, or two vekutil for two
// units), each with its own database: neither sees the other's pieces.
TEST_F(UpdateRunTest, TwoRunsOnOneProgramFolderKeepTheirOwnPieces)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const fs::path otherDb = m_dir / "given" / "other.bin";
    SyntheticDbOptions options;
    options.g1 = 2;
    options.g2 = 7;
    options.records = 2500;
    options.seed = 99;
    ASSERT_TRUE(WriteSyntheticDb(otherDb, options));

    vsim::SimConfig config;
    config.mainFirmware = "2.4.1";
    config.linkState = 1;
    vsim::InProcessUnit otherSim(config, "ttyVEK1");
    CSerialComm otherSerial(TransferProgressFn{}, otherSim.MakePort());
    MessageWatchingView otherView;
    SheetState otherSheet;
    UpdatePage otherPage(otherView, otherSerial, otherSheet);
    otherView.SetPorts({otherSim.PortName()});
    otherView.SelectPort(0);
    otherView.SetText(Ctl::Update, Text(TextId::UpdateCaption));

    m_page->SetGivenDbFile(m_db);
    otherPage.SetGivenDbFile(otherDb);
    m_page->OnBnClickedUpdate();
    otherPage.OnBnClickedUpdate();
    m_page->WaitUntilIdle();
    otherPage.WaitUntilIdle();

    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
    EXPECT_EQ(otherView.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
    for (const auto& [id, bytes] : ExpectedPieces(true)) {
        EXPECT_EQ(m_sim->StoredFile(id), bytes) << std::hex << id;
    }
    m_db = otherDb;
    fs::remove_all(m_dir / "expected");
    for (const auto& [id, bytes] : ExpectedPieces(true)) {
        EXPECT_EQ(otherSim.StoredFile(id), bytes) << std::hex << id;
    }
    ExpectNoWorkFilesLeft();
}

// Everything the unit is sent is made before the first delete: a work file that cannot be written
// (Index.bin's name taken, the disk full) ends the run with the unit untouched and a message that
// names the file and the reason.
class UploadPreparationTest : public UpdateRunTest {
protected:
    RunOutcome Upload(const fs::path& runFolder)
    {
        m_serial->Open(m_sim->PortName());
        std::atomic<bool> cancel{false};
        UpdatePresenter presenter(m_view, m_sheet);
        presenter.Begin(UpdateRunKind::Update);
        RunContext ctx{*m_serial, presenter, &cancel};
        UnitIdentity unit;
        unit.ff00 = {0xFF00, 1};
        unit.ff01 = {0xFF01, 2};
        unit.ff02 = {0xFF02, 3};
        FirmwareOptions options;
        options.indexFile = true;
        return UploadDatabase(ctx, unit, options, m_db, runFolder);
    }

    void ExpectRefusedBeforeAnyDelete(const RunOutcome& outcome, const fs::path& file)
    {
        EXPECT_EQ(outcome.result, RunResult::WorkFileFailed);
        EXPECT_EQ(outcome.localFile, file.string());
        EXPECT_FALSE(outcome.localError.empty());
        EXPECT_FALSE(outcome.unitDatabaseChanged);
        EXPECT_EQ(m_sim->RequestCount(996), 0u);
        EXPECT_EQ(m_sim->RequestCount(999), 0u);
        ASSERT_EQ(m_view.Messages().size(), 1u);
        EXPECT_EQ(m_view.Messages()[0], FormattedText(Text(TextId::WorkFileFailed), file.string(), outcome.localError));
        const std::string line = DescribeOutcome(outcome);
        EXPECT_NE(line.find(file.string()), std::string::npos) << line;
        EXPECT_EQ(line.find("the unit did not"), std::string::npos) << "the unit is not to blame: " << line;
        // The upload leaves the link to whoever opened it.
        EXPECT_TRUE(m_serial->IsOpen());
        EXPECT_FALSE(m_sheet.busy);
    }
};

TEST_F(UploadPreparationTest, AnIndexFileThatCannotBeMadeStopsBeforeAnyDelete)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const fs::path runFolder = m_dir / "run";
    fs::create_directories(runFolder / "Index.bin");
    const RunOutcome outcome = Upload(runFolder);
    ExpectRefusedBeforeAnyDelete(outcome, runFolder / "Index.bin");
    EXPECT_NE(outcome.localError.find("exists"), std::string::npos) << outcome.localError;
    EXPECT_FALSE(fs::exists(runFolder / "FF00.bin")) << "the pieces made so far are removed";
    EXPECT_FALSE(fs::exists(runFolder / "FF01.bin"));
    EXPECT_FALSE(fs::exists(runFolder / "FF02.bin"));
}

TEST_F(UploadPreparationTest, AFullDiskStopsBeforeAnyDelete)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    const fs::path runFolder = m_dir / "run";
    fs::create_directories(runFolder);
    // Files of this process may not grow beyond 4 KiB for a moment: FF00.bin and FF01.bin fit,
    // FF02.bin (about 54 KB) does not, as on a disk that fills up.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const RunOutcome outcome = Upload(runFolder);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ExpectRefusedBeforeAnyDelete(outcome, runFolder / "FF02.bin");
    EXPECT_FALSE(fs::exists(runFolder / "FF02.bin")) << "no piece cut short is left";
}

// A piece this computer cannot read when its turn comes (removed by a cleaner, made a folder, cut
// short): the unit is not blamed, the line names the work file and why, and says that the update
// must run again.
TEST_F(UploadPreparationTest, APieceThisComputerCannotSendIsNamedAsItsFault)
{
    const struct {
        const char* name;
        void (*spoil)(const fs::path& piece);
        const char* why;
    } cases[] = {
        {"removed", [](const fs::path& piece) { fs::remove(piece); }, std::strerror(ENOENT)},
        {"made a folder",
         [](const fs::path& piece) {
             fs::remove(piece);
             fs::create_directory(piece);
         },
         "no longer a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
        const fs::path runFolder = m_dir / "run";
        fs::remove_all(runFolder);
        fs::create_directories(runFolder);
        const fs::path piece = runFolder / "FF02.bin";
        std::atomic<bool> spoilt{false};
        m_serial->SetProgressCallback([&](std::int64_t, std::int64_t) {
            if (!spoilt && m_view.Text(Ctl::Status) == Text(TextId::SendingFF01)) {
                c.spoil(piece);
                spoilt = true;
            }
        });
        const RunOutcome outcome = Upload(runFolder);
        ASSERT_TRUE(spoilt);
        EXPECT_EQ(outcome.result, RunResult::TransferFailed);
        EXPECT_EQ(outcome.localFile, piece.string());
        EXPECT_TRUE(outcome.unitDatabaseChanged);
        const std::string line = DescribeOutcome(outcome);
        EXPECT_NE(line.find(piece.string() + " could not be read on this computer"), std::string::npos) << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_EQ(line.find("the unit did not"), std::string::npos) << line;
        EXPECT_NE(line.find("run the update again"), std::string::npos) << line;
    }
}

// After a delete has gone out, an ending without its answer (the run cancelled while waiting, or
// the answer coming after the wait) says that the unit may have lost the file.
TEST_F(UpdateRunTest, ADeleteThatWentOutUnansweredSaysTheDatabaseMayBeIncomplete)
{
    struct Case {
        const char* name;
        bool cancel;  // else every answer to 996 comes after its wait
    };
    for (const Case& c : {Case{"cancelled while waiting", true}, Case{"answered too late", false}}) {
        SCOPED_TRACE(c.name);
        StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
        if (c.cancel) {
            m_sim->Faults().DelayReplies(996, 3000ms);
            m_serial->SetTrace([this](const std::string& line) {
                if (line.rfind("-> $PROY996", 0) == 0) {
                    m_page->CancelRuns();
                }
            });
        } else {
            m_sim->Faults().DelayReplies(996, 4500ms);
        }
        m_view.ClearMessages();
        RunUpdateWithGivenFile();

        const RunOutcome outcome = m_page->LastOutcome();
        EXPECT_EQ(outcome.result, c.cancel ? RunResult::Cancelled : RunResult::DeleteFailed);
        EXPECT_TRUE(outcome.unitDatabaseChanged);
        EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::Delete);
        EXPECT_EQ(outcome.piece, "FF02.bin");
        const std::string line = DescribeOutcome(outcome);
        EXPECT_NE(line.find("may be incomplete: run the update again"), std::string::npos) << line;
        EXPECT_NE(line.find("FF02.bin"), std::string::npos) << line;
        const std::string warning =
            std::string(Text(TextId::DeleteFailed)) + "\n" + Text(TextId::DeleteMayHaveHappened);
        EXPECT_EQ(m_view.Messages(), c.cancel ? std::vector<std::string>{} : std::vector<std::string>{warning});
        EXPECT_FALSE(m_serial->IsOpen());
        ExpectNoWorkFilesLeft();
    }
}

TEST_F(UpdateRunTest, APoiClearCancelledWhileWaitingSaysThePointsMayBeGone)
{
    StartUnit("2.4.1", {});
    m_sim->Faults().DelayReplies(109, 3000ms);
    m_serial->SetTrace([this](const std::string& line) {
        if (line.rfind("-> $PROY109", 0) == 0) {
            m_page->CancelRuns();
        }
    });
    m_page->OnBnClickedClearPoi();
    m_page->WaitUntilIdle();
    const RunOutcome outcome = m_page->LastOutcome();
    EXPECT_EQ(outcome.result, RunResult::Cancelled);
    EXPECT_EQ(outcome.unconfirmed, UnconfirmedChange::PoiClear);
    EXPECT_NE(DescribeOutcome(outcome).find("POI"), std::string::npos);
}

// The downloaded database and the pieces are gone before "更新成功，請拔除主機！" shows: a program
// closed while the message is up leaves nothing behind.
TEST_F(UpdateRunTest, TheSuccessMessageComesAfterTheWorkFilesAreGone)
{
    StartUnit("2.4.1", {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    HttpsTestServer server;
    const Bytes body = ReadBytes(m_db);
    server.ServeBody("/ftp/SCDB/TW_ULDB.bin", std::string(body.begin(), body.end()));
    ASSERT_TRUE(server.Start());
    m_page->SetUpdateServer({"127.0.0.1:" + std::to_string(server.Port()), server.CaFile().string(), "the test"});
    std::vector<std::string> leftWhenShown = {"not shown"};
    m_view.onMessage = [&](const std::string& text) {
        if (text == Text(TextId::UpdateSucceeded)) {
            leftWhenShown = ProgramFolderEntries(m_dir / "program");
        }
    };
    m_page->OnBnClickedUpdate();
    m_page->WaitUntilIdle();
    EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::UpdateSucceeded)});
    EXPECT_EQ(leftWhenShown, std::vector<std::string>{});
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

        EXPECT_EQ(m_view.Messages(), std::vector<std::string>{Text(TextId::BadDatabase)});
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
