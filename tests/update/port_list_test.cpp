// The port list while the window is open: units come and go, the user's choice stays.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "device/serial_comm.h"
#include "support/recording_view.h"
#include "update/port_list.h"
#include "update/update_page.h"

namespace {

using Ports = std::vector<std::string>;

// One scan: the list and selected index before, what discovery lists now, and the state expected
// after.
struct FollowCase {
    const char* what;
    PortListState before;
    Ports listed;
    PortListState after;
};

// Rows show the rules. A chosen name is followed to its new index (row 2: 0 to 1, row 6: 1 to 0).
// A chosen port that vanishes leaves no selection (row 3). A new name is chosen when nothing is
// selected, including when the chosen port vanishes and a new one appears in the same scan (row 5:
// COM7 to COM8).
TEST(PortListTest, TheSelectionStaysWhileListedAndANewUnitIsChosenWhenNoneIs)
{
    const FollowCase cases[] = {
        {"a unit plugged in while none was listed", {{}, -1}, {"ttyACM0"}, {{"ttyACM0"}, 0}},
        {"a second unit: the chosen one stays, wherever it now stands",
         {{"ttyACM7"}, 0},
         {"ttyACM3", "ttyACM7"},
         {{"ttyACM3", "ttyACM7"}, 1}},
        {"the chosen unit unplugged: no other unit is chosen in its place",
         {{"ttyACM3", "ttyACM7"}, 1},
         {"ttyACM3"},
         {{"ttyACM3"}, -1}},
        {"it comes back: chosen again, as the new unit",
         {{"ttyACM3"}, -1},
         {"ttyACM3", "ttyACM7"},
         {{"ttyACM3", "ttyACM7"}, 1}},
        {"unplugged and back in another socket between two scans",
         {{"COM3", "COM7"}, 1},
         {"COM3", "COM8"},
         {{"COM3", "COM8"}, 1}},
        {"another unit goes: the choice stays", {{"COM3", "COM7"}, 1}, {"COM7"}, {{"COM7"}, 0}},
        {"nothing changed", {{"COM3", "COM7"}, 0}, {"COM3", "COM7"}, {{"COM3", "COM7"}, 0}},
        {"the last unit gone", {{"COM3"}, 0}, {}, {{}, -1}},
    };
    for (const FollowCase& c : cases) {
        // Comparing whole states needs operator== on PortListState.
        EXPECT_EQ(FollowDiscovery(c.before, c.listed), c.after) << c.what;
    }
}

// The update page's combo as discovery changes: scripted discovery, the page's own view.
class PagePortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Plug and the lister share m_listed and m_error. Copying both under the lock returns a
        // consistent pair.
        m_page.SetPortLister([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return PortScan{m_listed, m_error};
        });
    }

    // A non-empty error marks the scripted scan as failed.
    void Plug(const Ports& listed, const std::string& error = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listed = listed;
        m_error = error;
    }

    std::string Selected()
    {
        // at() makes a bad index throw rather than read past the list.
        const int index = m_view.SelectedPort();
        const Ports ports = m_view.Ports();
        return index < 0 ? "" : ports.at(static_cast<std::size_t>(index));
    }

    std::mutex m_mutex;
    Ports m_listed;
    std::string m_error;
    RecordingView m_view;
    CSerialComm m_link;
    SheetState m_sheet;
    // Declared last, so the view, link and sheet it takes are already built.
    UpdatePage m_page{m_view, m_link, m_sheet};
};

TEST_F(PagePortListTest, AUnitPluggedInAfterTheWindowOpenedIsListedAndSelected)
{
    m_page.OnInitDialog();
    EXPECT_EQ(m_view.Ports(), Ports{});
    Plug({"ttyACM0"});
    // The first scan after plugging in returns true and selects the only unit.
    EXPECT_TRUE(m_page.RefreshPorts());
    EXPECT_EQ(m_view.Ports(), Ports{"ttyACM0"});
    EXPECT_EQ(Selected(), "ttyACM0");

    Plug({"ttyACM0", "ttyACM1"});
    m_page.RefreshPorts();
    // The user picks ttyACM1 at index 1. After ttyACM0 goes, it must stay chosen, now at index 0.
    m_view.SelectPort(1);  // the user's choice
    Plug({"ttyACM1"});
    m_page.RefreshPorts();
    EXPECT_EQ(Selected(), "ttyACM1");

    // A scan that failed part way leaves the list as it was.
    Plug({}, "SetupDiEnumDeviceInfo failed. (err=5)");
    m_page.RefreshPorts();
    EXPECT_EQ(m_view.Ports(), Ports{"ttyACM1"});
    EXPECT_EQ(Selected(), "ttyACM1");
}

// Opening the list shows what is plugged in now without changing the unit the user chose.
TEST_F(PagePortListTest, OpeningTheListRescansAndKeepsTheChosenPort)
{
    Plug({"ttyACM3", "ttyACM7"});
    m_page.OnInitDialog();
    m_view.SelectPort(1);
    Plug({"ttyACM2", "ttyACM3", "ttyACM7"});
    // Opening the drop-down rescans. ttyACM2 enters ahead, so the chosen ttyACM7 moves from index
    // 1 to 2 and stays selected.
    m_page.OnCbnDropdownPort();
    EXPECT_EQ(m_view.Ports(), (Ports{"ttyACM2", "ttyACM3", "ttyACM7"}));
    EXPECT_EQ(Selected(), "ttyACM7");
}

TEST_F(PagePortListTest, ThePortNumberSelectsOnlyItsOwnPort)
{
    Plug({"ttyACM3", "ttyACM12"});
    m_page.OnInitDialog();
    m_view.SelectPort(0);
    EXPECT_TRUE(m_page.SelectPortNumber(12));
    EXPECT_EQ(Selected(), "ttyACM12");
    // No listed port has that number: the selection is left alone, never moved to another unit.
    for (const int n : {7, 1, 0, 123}) {
        EXPECT_FALSE(m_page.SelectPortNumber(n)) << n;
        EXPECT_EQ(Selected(), "ttyACM12") << n;
    }
    // With the list emptied, no number can match and the selection is -1.
    Plug({});
    m_page.RefreshPorts();
    EXPECT_FALSE(m_page.SelectPortNumber(3));
    EXPECT_EQ(m_view.SelectedPort(), -1);
}

}  // namespace
