// The page's small rules: firmware options, version and progress texts, the saved port.
#include <gtest/gtest.h>

#include <fstream>

#include "support/recording_view.h"
#include "update/db_version_text.h"
#include "run/firmware_options.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "update/transfer_progress_text.h"
#include "device/serial_comm.h"
#include "update/update_page.h"

namespace {

namespace fs = std::filesystem;

TEST(FirmwareOptions, SecondVersionNumberDecides)
{
    const struct {
        const char* version;
        bool legacy, smallPackets, indexFile, regionQuery;
    } cases[] = {
        {"1.0.0.3", true, true, false, false}, {"3", false, true, false, false},
        {"1.1.7", false, true, false, false},  {"1.2", false, false, false, false},
        {"2.3.0", false, false, true, false},  {"2.4.1", false, false, true, true},
        {"1.12", false, false, true, true},    {"", false, true, false, false},
    };
    // Each expectation streams the version, so a failing row names itself in the output.
    for (const auto& c : cases) {
        const FirmwareOptions options = FirmwareOptionsFor(c.version);
        EXPECT_EQ(options.legacy, c.legacy) << c.version;
        EXPECT_EQ(options.smallPackets, c.smallPackets) << c.version;
        EXPECT_EQ(options.indexFile, c.indexFile) << c.version;
        EXPECT_EQ(options.regionQuery, c.regionQuery) << c.version;
    }
}

TEST(DbVersionText, UpdateAndQueryForms)
{
    // {2023, 5, 9, 42} gives year 2023, month 05, day 09 and issue 0042. With the flag false, the
    // same date yields the no-database text instead.
    EXPECT_EQ(DbVersionTextForUpdate({2023, 5, 9, 42}, true), "202305090042");
    EXPECT_EQ(DbVersionTextForUpdate({2023, 5, 9, 42}, false), "裝置內無測速照相資料庫");
    // The zero date expects the no-database text with issue 258 but digits with issue 7 on the
    // next line, so the issue itself takes part in the choice.
    EXPECT_EQ(DbVersionTextForUpdate({0, 0, 0, 258}, true), "裝置內無測速照相資料庫");
    // The year is written without padding: a zero date gives a single "0" before month and day.
    EXPECT_EQ(DbVersionTextForUpdate({0, 0, 0, 7}, true), "000000007");
    // The query form gives its own, different text for a zero date, and the same digit layout
    // otherwise.
    EXPECT_EQ(DbVersionTextForQuery({0, 0, 0, 12}), "無測速照相資料庫");
    EXPECT_EQ(DbVersionTextForQuery({2023, 12, 1, 3}), "202312010003");
    EXPECT_EQ(RegionName("TW"), "台灣");
    EXPECT_EQ(RegionName("CN"), "中國");
    // An empty region code gets the same name as "CN".
    EXPECT_EQ(RegionName(""), "中國");
}

// The unit follows the total, not the bytes done. 512 of 1000 stays in bytes, but 512 of 1024
// becomes 0.5 KB. 1146880 / 1024 = 1120.0 KB, and 0 of 0 stays in bytes.
TEST(TransferProgressText, BytesBelowOneKilobyteKilobytesFromThere)
{
    EXPECT_EQ(FormatTransferProgress(512, 1000), "512.0 Bytes / 1000.0 Bytes");
    EXPECT_EQ(FormatTransferProgress(512, 1024), "0.5 KB / 1.0 KB");
    EXPECT_EQ(FormatTransferProgress(8192, 1146880), "8.0 KB / 1120.0 KB");
    EXPECT_EQ(FormatTransferProgress(0, 0), "0.0 Bytes / 0.0 Bytes");
    // Sizes beyond 2 GiB stay positive.
    EXPECT_EQ(FormatTransferProgress(std::int64_t{1} << 31, std::int64_t{1} << 32), "2097152.0 KB / 4194304.0 KB");
}

// Each test gets a fresh temporary folder as the program folder, so the settings file is read and
// written only there.
class SavedPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at once apart.
        m_dir = fs::temp_directory_path() / ("vek-settings-" + std::to_string(::getpid()));
        // Leftovers from an earlier aborted run are removed, so "no settings file" really holds.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        SetProgramFolder(m_dir);
    }
    void TearDown() override
    {
        // The program folder is cleared before its folder is deleted.
        SetProgramFolder({});
        fs::remove_all(m_dir);
    }
    // Truncates and replaces the whole settings file.
    void WriteIni(const std::string& text) { std::ofstream(m_dir / kSettingsFileName) << text; }
    // The ports are set before LoadSettings because loading picks among the listed ports. An index
    // of -1 maps to "".
    std::string SelectedAfterLoad(const std::vector<std::string>& ports)
    {
        m_view.SetPorts(ports);
        m_controller.LoadSettings();
        const int index = m_view.SelectedPort();
        return index < 0 ? "" : ports[static_cast<std::size_t>(index)];
    }

    fs::path m_dir;
    RecordingView m_view;
    CSerialComm m_link;
    SheetState m_sheet;
    // Declared after the view, link and sheet: members are built in declaration order, so these
    // already exist when the page takes them.
    UpdatePage m_controller{m_view, m_link, m_sheet};
};

TEST_F(SavedPortTest, TheSavedPortIsPreselectedExactlyOrTheFirstOne)
{
    EXPECT_EQ(SelectedAfterLoad({"ttyACM3", "ttyACM5"}), "ttyACM3") << "no settings file";
    WriteIni("[Comm. Port]\nPortNumber=ttyACM5\n");
    EXPECT_EQ(SelectedAfterLoad({"ttyACM3", "ttyACM5"}), "ttyACM5");
    // The stored name differs only in case and falls back to the first port, so the match is
    // case-sensitive.
    WriteIni("[Comm. Port]\nPortNumber=TTYACM5\n");
    EXPECT_EQ(SelectedAfterLoad({"ttyACM3", "ttyACM5"}), "ttyACM3");
    // With no ports listed, nothing is selected.
    EXPECT_EQ(SelectedAfterLoad({}), "");
}

// A selection change followed by close writes the port. The comment line and the [Update] key must
// survive, and a baud-rate line is written too.
TEST_F(SavedPortTest, SavingKeepsTheRestOfTheFile)
{
    WriteIni("; the user's note\n[Update]\nHost=example.org:8443\n[Comm. Port]\nPortNumber=ttyACM1\n");
    m_view.SetPorts({"ttyACM1", "ttyACM4"});
    m_view.SelectPort(1);
    m_controller.OnCbnSelchangePort();
    m_controller.OnClose();
    EXPECT_EQ(LoadPortNumber(m_dir), "ttyACM4");
    EXPECT_EQ(LoadUpdateServerSettings(m_dir).host, "example.org:8443");
    std::ifstream in(m_dir / kSettingsFileName);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("the user's note"), std::string::npos);
    EXPECT_NE(text.find("Baudrate = 115200"), std::string::npos);
}

TEST_F(SavedPortTest, DefaultsWithoutAFile)
{
    EXPECT_EQ(LoadPortNumber(m_dir), "COM1");
    EXPECT_EQ(LoadUpdateServerSettings(m_dir).host, kDefaultUpdateHost);
    EXPECT_FALSE(LoadAdvancedMode(m_dir));
    EXPECT_FALSE(LoadWindowPosition(m_dir).has_value());
}

// The window's last place: saved beside the port, read back with negative values (a monitor left
// of the primary one), and anything that is not a pair of whole numbers reads as none.
TEST_F(SavedPortTest, TheWindowPositionIsKeptAndOnlyWholeNumbersCount)
{
    WriteIni("[Comm. Port]\nPortNumber=ttyACM2\n");
    ASSERT_TRUE(SaveWindowPosition(m_dir, {-1500, 40}));
    const auto position = LoadWindowPosition(m_dir);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->left, -1500);
    EXPECT_EQ(position->top, 40);
    EXPECT_EQ(LoadPortNumber(m_dir), "ttyACM2");

    // Trailing letters, a missing Top, an empty value, a value beyond int range and a decimal must
    // each read as no position.
    for (const char* text : {"[Window]\nLeft=12abc\nTop=5\n", "[Window]\nLeft=10\n", "[Window]\nLeft=\nTop=3\n",
                             "[Window]\nLeft=99999999999\nTop=3\n", "[Window]\nLeft=1.5\nTop=3\n"}) {
        WriteIni(text);
        EXPECT_FALSE(LoadWindowPosition(m_dir).has_value()) << text;
    }
}

}  // namespace
