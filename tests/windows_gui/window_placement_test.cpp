// Where the main window appears: its last place when that is still on a monitor (moved inside where
// it sticks out), else centred on the monitor under the mouse; and how it takes the rectangle
// Windows suggests when the DPI changes. Needs a display: scripts/windows-gui-test.sh runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_win32/app_version.h"
#include "app_win32/vek_utility_sheet.h"
#include "app_win32/window_placement_win32.h"
#include "platform/program_folder.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

// The size handed to ChooseWindowPosition, and the size Centre and the expected corners are worked
// out from.
constexpr SIZE kWindowSize{400, 300};

// The cases are built from the primary monitor's work area, the monitor that holds the point (0,
// 0), so they hold whatever the display layout.
RECT PrimaryWorkArea()
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// For a work area of 0..1920 by 0..1040 this gives (760, 370): (1920 - 400) / 2 and (1040 - 300) /
// 2.
POINT Centre(const RECT& area)
{
    return POINT{area.left + (area.right - area.left - kWindowSize.cx) / 2,
                 area.top + (area.bottom - area.top - kWindowSize.cy) / 2};
}

TEST(WindowPlacementTest, TheLastPlaceCountsOnlyWhileItLiesOnAMonitor)
{
    const RECT work = PrimaryWorkArea();
    // With the mouse in the middle of the primary work area, every case that falls back to
    // centring expects Centre(work).
    const POINT cursor{(work.left + work.right) / 2, (work.top + work.bottom) / 2};
    struct Case {
        const char* what;
        std::optional<POINT> remembered;
        POINT expected;
    };
    // The case that sticks out starts half a window past the right and bottom edges, and expects
    // the window pulled in until its edges meet the work area's. The title-bar case keeps x and
    // moves only y.
    const Case cases[] = {
        {"never saved: centred under the mouse", std::nullopt, Centre(work)},
        {"on the monitor: kept", POINT{work.left + 10, work.top + 20}, POINT{work.left + 10, work.top + 20}},
        {"on no monitor (one unplugged since): centred", POINT{-30000, -30000}, Centre(work)},
        {"sticking out on the right and below: moved inside",
         POINT{work.right - kWindowSize.cx / 2, work.bottom - kWindowSize.cy / 2},
         POINT{work.right - kWindowSize.cx, work.bottom - kWindowSize.cy}},
        {"title bar above the top: moved down", POINT{work.left + 5, work.top - kWindowSize.cy / 2},
         POINT{work.left + 5, work.top}},
    };
    for (const Case& c : cases) {
        const POINT at = ChooseWindowPosition(kWindowSize, c.remembered, cursor);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

class MainWindowPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder, named after it, for the program folder and the settings
        // saved there.
        m_folder = fs::temp_directory_path() /
            ("vek-place-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Emptied first, so no position saved before can pose as a remembered one.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        SetProgramFolder(m_folder);
    }
    void TearDown() override
    {
        // The sheet goes first, while the folder it was made with is still set and on disk.
        m_sheet.reset();
        SetProgramFolder({});
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    HWND MakeSheet()
    {
        CVekUtilitySheet::Options options;
        options.title = ProgramWindowTitle(AppFileVersion());
        m_sheet = std::make_unique<CVekUtilitySheet>(options);
        // Every message box answers true at once, so no dialog can stop the test.
        m_sheet->SetMessageBoxFn([](const std::string&, const std::string&, bool) { return true; });
        return m_sheet->Create(false) ? m_sheet->Window() : nullptr;
    }

    fs::path m_folder;
    std::unique_ptr<CVekUtilitySheet> m_sheet;
};

TEST_F(MainWindowPlaceTest, TheWindowOpensWhereItWasLastAndTakesTheRectangleOfANewDpi)
{
    const RECT work = PrimaryWorkArea();
    // Saved before the sheet is made, so its creation finds the place.
    ASSERT_TRUE(SaveWindowPosition(m_folder, {static_cast<int>(work.left + 7), static_cast<int>(work.top + 9)}));
    const HWND window = MakeSheet();
    ASSERT_NE(window, nullptr);
    RECT rect;
    ASSERT_TRUE(::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, work.left + 7);
    EXPECT_EQ(rect.top, work.top + 9);

    // Moved to a monitor of 150 %: Windows suggests the same window half as large again.
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // The suggestion is moved by (20, 30) and made half as large again: a window of 400 by 300
    // would become 600 by 450.
    RECT suggested{work.left + 20, work.top + 30, work.left + 20 + width * 3 / 2, work.top + 30 + height * 3 / 2};
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_TRUE(::GetWindowRect(window, &rect));
    // All four edges must match, both the place and the size.
    EXPECT_EQ(rect.left, suggested.left);
    EXPECT_EQ(rect.top, suggested.top);
    EXPECT_EQ(rect.right, suggested.right);
    EXPECT_EQ(rect.bottom, suggested.bottom);
}

}  // namespace
