// The Win32 window in the test process, hidden: its pages and controls as the templates give them,
// view calls from a worker carried out on the window's thread, transfer progress as a window
// message, the port-number command through WM_COPYDATA with its refusals, the close box under the
// control lock, the wait and replug dialogs, and the parameter dialog's identification code. Message
// boxes are recorded and answered at once.
// Needs a display (wine makes no windows without one): scripts/windows-gui-test.sh runs it.
#include <windows.h>
#include <commctrl.h>
#include <dbt.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_win32/about_dlg.h"
#include "app_win32/app_version.h"
#include "app_win32/choose_folder.h"
#include "app_win32/color_font_static.h"
#include "app_win32/config_setting_dlg.h"
#include "app_win32/resource.h"
#include "app_win32/upload_db_dlg.h"
#include "app_win32/vek_utility_sheet.h"
#include "app_win32/wait_dlg.h"
#include "app_win32/window_text.h"
#include "device/unit_text.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"
#include "shell/port_command.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "run/run_outcome.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds on waits, so a broken window fails the test instead of hanging it.
constexpr auto kWaitLimit = 10s;
constexpr int kStripBelowPage = 20;
constexpr UINT kBig5CodePage = 950;

struct ShownBox {
    std::string text;
    std::string caption;
    DWORD threadId = 0;
};

class Win32SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
            ("vek-gui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        SetProgramFolder(m_folder);
    }

    void TearDown() override
    {
        m_sheet.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    void MakeSheet(bool advanced = false)
    {
        CVekUtilitySheet::Options options;
        options.title = ProgramWindowTitle(AppFileVersion());
        options.advanced = advanced;
        m_sheet = std::make_unique<CVekUtilitySheet>(options);
        m_sheet->SetMessageBoxFn([this](const std::string& text, const std::string& caption, bool) {
            m_boxes.push_back({text, caption, ::GetCurrentThreadId()});
            return true;
        });
        ASSERT_TRUE(m_sheet->Create(false));
    }

    // Serves the window while `done` is false, for at most the wait limit.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + kWaitLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            CVekUtilitySheet::PumpMessages();
            std::this_thread::sleep_for(5ms);
        }
        CVekUtilitySheet::PumpMessages();
        return true;
    }

    // Runs `work` on a worker thread while this thread serves the window.
    void OnWorker(const std::function<void()>& work)
    {
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            work();
            finished = true;
        });
        const bool inTime = PumpUntil([&] { return finished.load(); });
        worker.join();
        ASSERT_TRUE(inTime) << "the worker's calls were not served";
    }

    // The window finds the unit ports listed here instead of in the system's device list.
    void ListPorts(std::vector<std::string> ports)
    {
        {
            std::lock_guard<std::mutex> lock(m_portsMutex);
            m_listed = std::move(ports);
        }
        m_sheet->UploadPage().Page().SetPortLister([this] {
            std::lock_guard<std::mutex> lock(m_portsMutex);
            return PortScan{m_listed, {}};
        });
    }

    std::wstring SelectedPort() const
    {
        const HWND combo = PageControl(IDC_PORT);
        const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR) {
            return {};
        }
        wchar_t text[64] = {};
        ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }

    // What Windows sends every top-level window when a COM port comes or goes.
    void AnnouncePort(WPARAM event, const std::wstring& port)
    {
        std::vector<BYTE> bytes(sizeof(DEV_BROADCAST_PORT_W) + port.size() * sizeof(wchar_t));
        auto* header = reinterpret_cast<DEV_BROADCAST_PORT_W*>(bytes.data());
        header->dbcp_size = static_cast<DWORD>(bytes.size());
        header->dbcp_devicetype = DBT_DEVTYP_PORT;
        std::copy(port.begin(), port.end(), header->dbcp_name);
        ::SendMessageW(m_sheet->Window(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(header));
    }

    HWND Page() const { return m_sheet->UploadPage().Window(); }
    HWND PageControl(int id) const { return ::GetDlgItem(Page(), id); }

    bool SendCommand(const std::string& bytes, ULONG_PTR id = CVekUtilitySheet::kPortCommandId)
    {
        COPYDATASTRUCT data{};
        data.dwData = id;
        data.cbData = static_cast<DWORD>(bytes.size());
        data.lpData = const_cast<char*>(bytes.data());
        return ::SendMessageW(m_sheet->Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE;
    }

    fs::path m_folder;
    std::mutex m_portsMutex;
    std::vector<std::string> m_listed;
    std::unique_ptr<CVekUtilitySheet> m_sheet;
    std::vector<ShownBox> m_boxes;
};

TEST_F(Win32SheetTest, TitleAndAboutLineComeFromTheVersionResource)
{
    ASSERT_TRUE(AppFileVersion().has_value());
    EXPECT_EQ(ProgramWindowTitle(AppFileVersion()), "Tesvar座標更新軟體  2.1.59.74");
    EXPECT_EQ(ProgramWindowTitle(std::nullopt), "Vek Utility Online");
    EXPECT_EQ(ProgramAboutLine(std::nullopt), "Vek-500座標更新軟體");

    MakeSheet();
    EXPECT_EQ(WindowTextOf(m_sheet->Window()), L"Tesvar座標更新軟體  2.1.59.74");
    PropSheet_SetCurSel(m_sheet->Window(), nullptr, 1);
    ASSERT_NE(m_sheet->AboutPage().Window(), nullptr);
    EXPECT_EQ(WindowTextOf(::GetDlgItem(m_sheet->AboutPage().Window(), IDC_VERSION_LINE)),
              L"Tesvar座標更新軟體  2.1.59.74");
}

TEST_F(Win32SheetTest, TwoPagesOnlyTheDescribedControlsAndNoStandardButtons)
{
    MakeSheet();
    const HWND tabs = PropSheet_GetTabControl(m_sheet->Window());
    ASSERT_EQ(TabCtrl_GetItemCount(tabs), 2);
    wchar_t caption[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption;
    item.cchTextMax = 64;
    TabCtrl_GetItem(tabs, 0, &item);
    EXPECT_STREQ(caption, L"測速點資料庫更新");
    TabCtrl_GetItem(tabs, 1, &item);
    EXPECT_STREQ(caption, L"關於");

    for (int id : {IDOK, IDCANCEL, 0x3021, IDHELP}) {
        const HWND button = ::GetDlgItem(m_sheet->Window(), id);
        if (button != nullptr) {
            EXPECT_FALSE(::GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE) << id;
            EXPECT_FALSE(::IsWindowEnabled(button)) << id;
        }
    }
    RECT sheet;
    RECT page;
    ::GetWindowRect(m_sheet->Window(), &sheet);
    ::GetWindowRect(Page(), &page);
    EXPECT_EQ(sheet.bottom, page.bottom + kStripBelowPage);

    const std::vector<int> shown = {IDC_PORT, IDC_UPDATE, IDC_PROGRESS, IDC_STATUS, IDC_PROGRESS_TEXT, IDC_PORT_LABEL};
    for (HWND child = ::GetWindow(Page(), GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(child);
        const bool visible = (::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
        EXPECT_EQ(visible, std::find(shown.begin(), shown.end(), id) != shown.end()) << id;
    }
    EXPECT_EQ(WindowTextOf(PageControl(IDC_UPDATE)), L"更新資料庫");
}

TEST_F(Win32SheetTest, AdvancedModeAddsTheMaintenancePagesAndShowsTheHiddenButtons)
{
    MakeSheet(true);
    const HWND tabs = PropSheet_GetTabControl(m_sheet->Window());
    ASSERT_EQ(TabCtrl_GetItemCount(tabs), 4);
    const wchar_t* captions[] = {L"測速點資料庫更新", L"裝置參數查詢及設定", L"語音檔上傳", L"關於"};
    for (int i = 0; i < 4; ++i) {
        wchar_t caption[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = 64;
        TabCtrl_GetItem(tabs, i, &item);
        EXPECT_STREQ(caption, captions[i]);
    }
    for (int id : {IDC_DB_UPLOAD, IDC_CLEAR_POI, IDC_QUERY, IDC_BROWSE, IDC_DB_ONLY}) {
        EXPECT_TRUE(::GetWindowLongPtrW(PageControl(id), GWL_STYLE) & WS_VISIBLE) << id;
    }
}

// Advanced mode shows the database an update would install beside the unit's, and the box that
// leaves a current unit alone: it shows the setting, and a click keeps the choice in the setting.
TEST_F(Win32SheetTest, AdvancedModeShowsTheOfferedVersionAndTheSkipBoxThatKeepsItsSetting)
{
    std::ofstream(m_folder / "VekConfig.ini") << "[Update]\r\nSkipCurrent=1\r\n";
    MakeSheet(true);
    PumpUntil([this] { return ::IsDlgButtonChecked(Page(), IDC_SKIP_CURRENT) == BST_CHECKED; });
    for (int id : {IDC_SKIP_CURRENT, IDC_OFFERED_DB_VERSION, IDC_OFFERED_DB_VERSION_LABEL}) {
        EXPECT_TRUE(::GetWindowLongPtrW(PageControl(id), GWL_STYLE) & WS_VISIBLE) << id;
    }
    EXPECT_EQ(::IsDlgButtonChecked(Page(), IDC_SKIP_CURRENT), BST_CHECKED);

    ::CheckDlgButton(Page(), IDC_SKIP_CURRENT, BST_UNCHECKED);
    ::SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(IDC_SKIP_CURRENT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(PageControl(IDC_SKIP_CURRENT)));
    EXPECT_FALSE(LoadSkipCurrent(m_folder));
}

TEST_F(Win32SheetTest, ViewCallsFromAWorkerRunOnTheWindowThreadAndHaveRunWhenTheyReturn)
{
    MakeSheet();
    CUploadDBDlg& page = m_sheet->UploadPage();
    std::string readBack;
    DWORD callThread = 0;
    OnWorker([&] {
        page.SetText(Ctl::Status, "讀取裝置檔案資料,");
        readBack = page.Text(Ctl::Status);
        page.Enable(Ctl::Update, false);
        m_sheet->Calls().Run([&] { callThread = ::GetCurrentThreadId(); });
        page.Message("更新成功，請拔除主機！", "VekUtility");
    });
    EXPECT_EQ(readBack, "讀取裝置檔案資料,");
    EXPECT_EQ(WindowTextOf(PageControl(IDC_STATUS)), L"讀取裝置檔案資料,");
    EXPECT_FALSE(::IsWindowEnabled(PageControl(IDC_UPDATE)));
    EXPECT_EQ(callThread, ::GetCurrentThreadId());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "更新成功，請拔除主機！");
    EXPECT_EQ(m_boxes[0].threadId, ::GetCurrentThreadId());
}

TEST_F(Win32SheetTest, AClosingWindowAnswersAWorkerAtOnceWithoutServingIt)
{
    MakeSheet();
    m_sheet->UploadPage().SetText(Ctl::Status, "x");
    m_sheet->Shutdown();
    // This thread serves nothing now: a call that waited for it would never return.
    auto call = std::async(std::launch::async, [&] { return m_sheet->UploadPage().Text(Ctl::Status); });
    ASSERT_EQ(call.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(call.get(), "");
}

TEST_F(Win32SheetTest, TheWindowRunsNoCallThatNoWorkerRegisteredWhateverTheMessageCarries)
{
    MakeSheet();
    std::atomic<int> runs{0};
    std::function<void()> planted = [&] { ++runs; };
    const auto address = reinterpret_cast<LPARAM>(&planted);
    struct Junk {
        WPARAM wParam;
        LPARAM lParam;
    };
    // A call's address in either half, with no sequence number or with one that was never handed
    // out, from this thread and from another.
    for (const Junk junk :
         {Junk{0, address}, Junk{1, address}, Junk{7, address}, Junk{static_cast<WPARAM>(address), address}}) {
        ::SendMessageW(m_sheet->Window(), WM_RUN_ON_WINDOW_THREAD, junk.wParam, junk.lParam);
        OnWorker([&] { ::SendMessageW(m_sheet->Window(), WM_RUN_ON_WINDOW_THREAD, junk.wParam, junk.lParam); });
    }
    EXPECT_EQ(runs, 0);
    // The workers' own calls still run, once each, and leave nothing registered.
    OnWorker([&] { m_sheet->Calls().Run([&] { ++runs; }); });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_sheet->Calls().PendingCalls(), 0u);
}

// Faults on the window's thread while another program sends junk. A fault in a window procedure
// called from another process is caught and dropped by the system, so the process living on shows
// nothing: a vectored handler, which sees every exception first, records them.
std::atomic<DWORD> g_windowThread{0};
std::mutex g_faultsMutex;
std::vector<std::pair<DWORD, void*>> g_faults;

LONG CALLBACK RecordFault(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    const bool fault = code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_ILLEGAL_INSTRUCTION ||
        code == EXCEPTION_PRIV_INSTRUCTION || code == EXCEPTION_STACK_OVERFLOW ||
        code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_DATATYPE_MISALIGNMENT ||
        code == EXCEPTION_IN_PAGE_ERROR || code == STATUS_STACK_BUFFER_OVERRUN;
    if (fault && ::GetCurrentThreadId() == g_windowThread) {
        std::lock_guard<std::mutex> lock(g_faultsMutex);
        g_faults.emplace_back(code, info->ExceptionRecord->ExceptionAddress);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(Win32SheetTest, JunkFromAnotherProgramFaultsNothingAndWorkersAreStillServed)
{
    MakeSheet();
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const fs::path driver = fs::path(self).parent_path() / L"vek-gui-driver.exe";
    ASSERT_TRUE(fs::exists(driver)) << "the junk comes from " << driver.string();
    {
        std::lock_guard<std::mutex> lock(g_faultsMutex);
        g_faults.clear();
    }
    g_windowThread = ::GetCurrentThreadId();
    void* handler = ::AddVectoredExceptionHandler(1, RecordFault);
    ASSERT_NE(handler, nullptr);

    std::wstring command = L"\"" + driver.wstring() + L"\" junk #" +
        std::to_wstring(reinterpret_cast<std::uintptr_t>(m_sheet->Window())) + L" 100";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const bool started =
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    DWORD status = STILL_ACTIVE;
    if (started) {
        // The sender waits for each answer: this thread serves the window until it is done.
        const auto end = std::chrono::steady_clock::now() + 6 * kWaitLimit;
        while (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < end) {
            CVekUtilitySheet::PumpMessages();
            std::this_thread::sleep_for(1ms);
        }
        CVekUtilitySheet::PumpMessages();
        if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process.hProcess, 1);
        }
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::RemoveVectoredExceptionHandler(handler);
    g_windowThread = 0;
    ASSERT_TRUE(started) << "cannot start " << driver.string();
    EXPECT_EQ(status, 0u) << "the sender failed (stderr says why)";
    {
        std::lock_guard<std::mutex> lock(g_faultsMutex);
        for (const auto& [code, address] : g_faults) {
            ADD_FAILURE() << "fault " << std::hex << code << " at " << address << " on the window's thread";
        }
    }
    // Nothing was left registered, and a worker's calls are served as before.
    EXPECT_EQ(m_sheet->Calls().PendingCalls(), 0u);
    CUploadDBDlg& page = m_sheet->UploadPage();
    std::string readBack;
    OnWorker([&] {
        page.SetText(Ctl::Status, "讀取裝置檔案資料,");
        readBack = page.Text(Ctl::Status);
    });
    EXPECT_EQ(readBack, "讀取裝置檔案資料,");
}

TEST_F(Win32SheetTest, ClosingServesARunThatWaitsInAViewCallUntilTheRunHasEnded)
{
    MakeSheet();
    CUploadDBDlg& page = m_sheet->UploadPage();
    std::atomic<bool> calling{false};
    ASSERT_TRUE(page.Page().Worker().Start([&] {
        while (!m_sheet->Calls().Closing()) {
            calling = true;
            page.SetText(Ctl::Status, "FF00.bin 上傳中, 請等待");
        }
    }));
    // This thread serves nothing meanwhile: the run now waits in its call.
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    while (!calling && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(calling);
    m_sheet->Shutdown();
    EXPECT_FALSE(page.Page().RunActive());
}

TEST_F(Win32SheetTest, TransferProgressArrivesAsAWindowMessageFromTheTransferringThread)
{
    MakeSheet();
    m_sheet->State().runPage = SheetPage::Update;
    OnWorker([&] { ::SendMessageW(m_sheet->Window(), WM_TRANSFER_PROGRESS, 512, 1024); });
    EXPECT_EQ(WindowTextOf(PageControl(IDC_PROGRESS_TEXT)), L"0.5 KB / 1.0 KB");
    EXPECT_EQ(::SendMessageW(PageControl(IDC_PROGRESS), PBM_GETPOS, 0, 0), 512);
    EXPECT_EQ(::SendMessageW(PageControl(IDC_PROGRESS), PBM_GETRANGE, FALSE, 0), 1024);

    OnWorker([&] { ::SendMessageW(m_sheet->Window(), WM_TRANSFER_PROGRESS, 512, 1000); });
    EXPECT_EQ(WindowTextOf(PageControl(IDC_PROGRESS_TEXT)), L"512.0 Bytes / 1000.0 Bytes");

    // The voice page's transfer does not move the update page's bar.
    m_sheet->State().runPage = SheetPage::Voice;
    OnWorker([&] { ::SendMessageW(m_sheet->Window(), WM_TRANSFER_PROGRESS, 100, 1000); });
    EXPECT_EQ(::SendMessageW(PageControl(IDC_PROGRESS), PBM_GETPOS, 0, 0), 512);
}

TEST_F(Win32SheetTest, PortCommandInTheAnsiCodePageStartsAnUpdateOnThePortWithThatNumber)
{
    ASSERT_EQ(::GetACP(), kBig5CodePage) << "run under the zh_TW locale (scripts/windows-gui-test.sh)";
    MakeSheet();
    ListPorts({"COM3", "COM12"});
    // The database is there: a given file is checked before the port is opened.
    const fs::path db = m_folder / L"資料庫" / L"測速資料.bin";
    fs::create_directories(db.parent_path());
    std::ofstream(db) << "%CDB";
    const std::wstring path = db.wstring();
    std::string command;
    ASSERT_TRUE(NarrowAnsi(path + L",12", &command));
    ASSERT_NE(command, Narrow(path + L",12"));  // Big5, not UTF-8
    command.push_back('\0');

    EXPECT_TRUE(SendCommand(command));
    EXPECT_EQ(::SendMessageW(PageControl(IDC_PORT), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(WindowTextOf(PageControl(IDC_DB_FILE)), path);
    // The run opens COM12, which is not there, and ends in its box.
    ASSERT_TRUE(PumpUntil([&] { return !m_sheet->UploadPage().Page().RunActive(); }));
    EXPECT_EQ(m_sheet->UploadPage().Page().LastOutcome().result, RunResult::PortOpenFailed);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "無法連結裝置，請重試");
    EXPECT_EQ(WindowTextOf(PageControl(IDC_UPDATE)), L"更新資料庫");
}

TEST_F(Win32SheetTest, MalformedCommandsAndCommandsDuringARunStartNothing)
{
    MakeSheet();
    ListPorts({"COM7"});
    const std::string over(300, 'a');
    const std::vector<std::string> refused = {
        std::string("C:\\db.bin\0", 10),  // no port
        std::string("C:\\d,b.bin,7\0", 13),  // a comma in the path
        std::string("C:\\db.bin,x\0", 12),  // no digits
        std::string(",7\0", 3),  // no path
        over + ",7" + std::string(1, '\0'),  // longer than 260 bytes
        std::string("C:\\db.bin,7\0junk\0", 17),  // more after the zero byte
        std::string("C:\\db\xA4,7\0", 9),  // a Big5 lead byte without its second byte
        std::string("C:\\\xA4\x20.bin,7\0", 12),  // a Big5 lead byte with a byte no Big5 follows it with
        std::string("C:\\db.bin,07x\0", 14),  // a port number is digits only
        std::string("C:\\db.bin,9\0", 12),  // no unit on port 9: never the unit on COM7
        std::string("C:\\db.bin,9", 11),
    };
    for (const std::string& command : refused) {
        EXPECT_FALSE(SendCommand(command)) << command;
    }
    EXPECT_FALSE(SendCommand(std::string("C:\\db.bin,7\0", 12), 2));  // not the port-number command
    m_sheet->State().busy = true;
    EXPECT_FALSE(SendCommand(std::string("C:\\db.bin,7\0", 12)));
    m_sheet->State().busy = false;

    CVekUtilitySheet::PumpMessages();
    EXPECT_FALSE(m_sheet->UploadPage().Page().RunActive());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(WindowTextOf(PageControl(IDC_DB_FILE)), L"");
    EXPECT_EQ(WindowTextOf(PageControl(IDC_STATUS)), L"");
}

// Senders that pass the text's length without its zero byte: up to 259 bytes are taken.
TEST_F(Win32SheetTest, APortCommandWithoutItsZeroByteIsTakenUpToTheBufferSize)
{
    MakeSheet();
    ListPorts({"COM3", "COM7"});
    const std::string port = ",7";
    const std::string path = "C:\\" + std::string(kMaxPortCommandBytes - 1 - port.size() - 3, 'a');
    ASSERT_EQ((path + port).size(), kMaxPortCommandBytes - 1);
    EXPECT_FALSE(SendCommand("a" + path + port)) << "260 bytes without the zero byte";
    EXPECT_TRUE(SendCommand(path + port));
    EXPECT_EQ(SelectedPort(), L"COM7");
    ASSERT_TRUE(PumpUntil([&] { return !m_sheet->UploadPage().Page().RunActive(); }));
}

// The window was opened before the unit was plugged in: Windows announces the port, and the list
// shows it, selected, without the user opening the list.
TEST_F(Win32SheetTest, APortAnnouncedWhileTheWindowIsOpenIsListedAndSelected)
{
    MakeSheet();
    ListPorts({});
    m_sheet->UploadPage().Page().RefreshPorts();
    EXPECT_EQ(::SendMessageW(PageControl(IDC_PORT), CB_GETCOUNT, 0, 0), 0);

    ListPorts({"COM7"});
    AnnouncePort(DBT_DEVICEARRIVAL, L"COM7");
    ASSERT_TRUE(PumpUntil([&] { return SelectedPort() == L"COM7"; })) << "the unit's port was never listed";

    // A second unit: the chosen port stays chosen.
    ListPorts({"COM3", "COM7"});
    ::SendMessageW(m_sheet->Window(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(PageControl(IDC_PORT), CB_GETCOUNT, 0, 0) == 2; }));
    EXPECT_EQ(SelectedPort(), L"COM7");

    // During a run the list stays as it is; it follows once the run has ended.
    std::atomic<bool> release{false};
    ASSERT_TRUE(m_sheet->UploadPage().Page().Worker().Start([&] {
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
    }));
    ListPorts({"COM3"});
    AnnouncePort(DBT_DEVICEREMOVECOMPLETE, L"COM7");
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        CVekUtilitySheet::PumpMessages();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(SelectedPort(), L"COM7") << "the run's port is not taken from under it";
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(PageControl(IDC_PORT), CB_GETCOUNT, 0, 0) == 1; }));
    EXPECT_EQ(SelectedPort(), L"") << "no other unit is chosen in place of the one unplugged";
}

TEST_F(Win32SheetTest, TheCloseBoxIsGreyAndCloseRefusedUnderTheLockAndTheWindowEndsWhenIdle)
{
    MakeSheet();
    const HMENU menu = ::GetSystemMenu(m_sheet->Window(), FALSE);
    m_sheet->EnableControls(false);
    EXPECT_TRUE(m_sheet->State().busy);
    EXPECT_TRUE(::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(::IsWindowEnabled(PageControl(IDC_UPDATE)));
    ::SendMessageW(m_sheet->Window(), WM_CLOSE, 0, 0);
    ::SendMessageW(m_sheet->Window(), WM_COMMAND, IDCANCEL, 0);  // Esc
    EXPECT_FALSE(m_sheet->Ended());

    m_sheet->EnableControls(true);
    EXPECT_FALSE(::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(::IsWindowEnabled(PageControl(IDC_UPDATE)));
    ::SendMessageW(m_sheet->Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(m_sheet->Ended());
}

// Sleep when idle, logoff, or a restart for updates would cut the unit's update short: while the
// lock is on the window's thread keeps the system in its working state, names the reason for the
// shutdown screen and refuses the end of the session; all of it ends with the lock.
TEST_F(Win32SheetTest, DeviceWorkHoldsTheSystemAndRefusesTheEndOfTheSession)
{
    MakeSheet();
    const HWND window = m_sheet->Window();
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_FALSE(m_sheet->PowerHold().SystemRequired());

    m_sheet->EnableControls(false);
    EXPECT_TRUE(m_sheet->PowerRule().Holding());
    EXPECT_TRUE(m_sheet->PowerHold().SystemRequired());
    // The thread's state as the system keeps it: asking for the same again tells what was set.
    EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) & ES_SYSTEM_REQUIRED, ES_SYSTEM_REQUIRED);
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), FALSE);
    m_sheet->EnableControls(false);  // the lock again, within the same run

    m_sheet->EnableControls(true);
    EXPECT_FALSE(m_sheet->PowerRule().Holding());
    EXPECT_FALSE(m_sheet->PowerHold().SystemRequired());
    EXPECT_FALSE(m_sheet->PowerHold().ShutdownBlocked());
    EXPECT_EQ(::SetThreadExecutionState(ES_CONTINUOUS) & ES_SYSTEM_REQUIRED, 0u);
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

// The session ends although the window said no (the user chose "shut down anyway"): the window's
// run is ended, and has cleaned up, before the process goes.
TEST_F(Win32SheetTest, AnEndingSessionEndsTheRunFirst)
{
    MakeSheet();
    CUploadDBDlg& page = m_sheet->UploadPage();
    std::atomic<bool> ended{false};
    ASSERT_TRUE(page.Page().Worker().Start([&] {
        while (!page.Page().Worker().CancelFlag()) {
            std::this_thread::sleep_for(1ms);
        }
        page.SetText(Ctl::Status, "cleaned up");  // a view call while the window closes: answered at once
        ended = true;
    }));
    ::SendMessageW(m_sheet->Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(page.Page().RunActive());
}

TEST_F(Win32SheetTest, TheWaitDialogKeepsTheWindowDisabledStaysOnTopAndOnlyItsPageEndsIt)
{
    MakeSheet();
    CUploadDBDlg& page = m_sheet->UploadPage();
    bool showing = false;
    OnWorker([&] {
        page.ShowWait();
        page.ShowWait();  // a second request shows nothing new
        showing = page.WaitShowing();
    });
    ASSERT_TRUE(showing);
    const HWND wait = page.WaitDialog().Window();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(WindowTextOf(wait), L"請稍候");
    EXPECT_TRUE(::GetWindowLongPtrW(wait, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(::GetMenuState(::GetSystemMenu(wait, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(::IsWindowEnabled(m_sheet->Window()));

    ::SendMessageW(wait, WM_CLOSE, 0, 0);  // the user
    ::SendMessageW(wait, WM_COMMAND, IDCANCEL, 0);  // Esc
    EXPECT_TRUE(::IsWindow(wait));

    OnWorker([&] {
        page.SetWaitCaption("檢查網路更新,請稍候");
        page.CloseWait();
        showing = page.WaitShowing();
    });
    EXPECT_FALSE(showing);
    EXPECT_FALSE(::IsWindow(wait));
    EXPECT_TRUE(::IsWindowEnabled(m_sheet->Window()));
}

TEST_F(Win32SheetTest, TheWaitBarFillsHoldsAndEmptiesInTwentySixTicks)
{
    CWaitDlg wait;
    std::vector<int> shown;
    for (int tick = 0; tick < 28; ++tick) {
        wait.OnTimer();
        shown.push_back(wait.BarPosition());
    }
    // The counter runs 0 ... 130 and back; the bar shows it up to 100.
    const std::vector<int> expected = {0,   10,  20,  30, 40, 50, 60, 70, 80, 90, 100, 100, 100, 100,
                                       100, 100, 100, 90, 80, 70, 60, 50, 40, 30, 20,  10,  0,   10};
    EXPECT_EQ(shown, expected);
}

TEST_F(Win32SheetTest, TheReplugDialogPromptsInColourAndEscEndsTheWait)
{
    MakeSheet();
    CUploadDBDlg& page = m_sheet->UploadPage();
    OnWorker([&] { page.ShowReplug(); });
    const CColorFontStatic& prompt = page.ReplugDialog().Prompt();
    ASSERT_NE(prompt.Window(), nullptr);
    EXPECT_EQ(WindowTextOf(prompt.Window()), L"請拔除USB線");
    EXPECT_EQ(prompt.TextColor(), RGB(0, 127, 0));
    const HDC screen = ::GetDC(nullptr);
    const LONG height = -::MulDiv(18, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(prompt.LogFont().lfHeight, height);
    EXPECT_FALSE(::IsWindowEnabled(m_sheet->Window()));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page.ReplugDialog().Window(), IDOK)));
    // Above the browser the user is probably looking at.
    EXPECT_TRUE(::GetWindowLongPtrW(page.ReplugDialog().Window(), GWL_EXSTYLE) & WS_EX_TOPMOST);

    bool cancelled = true;
    OnWorker([&] {
        page.SetReplugPrompt(ReplugPrompt::PlugIn);
        cancelled = page.ReplugCancelled();
    });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(WindowTextOf(prompt.Window()), L"請插入USB線");
    EXPECT_EQ(prompt.TextColor(), RGB(127, 0, 0));

    ::SendMessageW(page.ReplugDialog().Window(), WM_COMMAND, IDCANCEL, 0);  // Esc
    EXPECT_TRUE(page.ReplugCancelled());
    EXPECT_FALSE(page.ReplugDialog().Showing());
    EXPECT_TRUE(::IsWindowEnabled(m_sheet->Window()));
}

TEST_F(Win32SheetTest, TheColouredStaticStartsWithTheDialogFontAndChangesOnlyWhatIsSet)
{
    const HWND dialog = ::CreateDialogParamW(
        ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_USB), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(dialog, nullptr);
    {
        CColorFontStatic text;
        text.SetText(L"before");  // no window yet: nothing happens
        ASSERT_TRUE(text.SubclassDlgItem(IDC_REPLUG_PROMPT, dialog));
        EXPECT_EQ(WindowTextOf(text.Window()), L"");
        EXPECT_EQ(text.BackgroundColor(), ::GetSysColor(COLOR_BTNFACE));

        LOGFONTW dialogFont{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof dialogFont, &dialogFont);
        text.SetFontSize(18);
        EXPECT_STREQ(text.LogFont().lfFaceName, dialogFont.lfFaceName);
        EXPECT_EQ(text.LogFont().lfWeight, dialogFont.lfWeight);
        text.SetBold(true);
        EXPECT_EQ(text.LogFont().lfWeight, FW_BOLD);

        text.SetBorder(true);
        EXPECT_TRUE(text.HasBorder());
        text.SetBorder(false);
        EXPECT_FALSE(text.HasBorder());
        text.SetBkColor(RGB(1, 2, 3)).SetText(L"請插入USB線");
        EXPECT_EQ(text.BackgroundColor(), RGB(1, 2, 3));
        EXPECT_EQ(WindowTextOf(text.Window()), L"請插入USB線");
    }
    ::DestroyWindow(dialog);
}

// The folder chooser takes folders whose names code page 950 carries and says why it refuses one.
TEST_F(Win32SheetTest, TheFolderChooserSaysWhyItRefusesAFolder)
{
    ASSERT_EQ(::GetACP(), kBig5CodePage) << "run under the zh_TW locale (scripts/windows-gui-test.sh)";
    std::string message;
    const fs::path chinese = L"C:\\語音檔";
    EXPECT_EQ(AcceptChosenFolder(chinese, &message), chinese);
    EXPECT_TRUE(message.empty());

    const fs::path kana = L"C:\\ボイス";
    EXPECT_FALSE(AcceptChosenFolder(kana, &message).has_value());
    EXPECT_NE(message.find("950"), std::string::npos) << message;
    EXPECT_NE(message.find(Narrow(kana.native())), std::string::npos) << message;
    EXPECT_EQ(message.find("%"), std::string::npos) << message;
}

struct DialogCodeCase {
    const char* name;
    std::wstring typed;  // empty: the edit left as it opened
    bool accepted;
    std::string sent;
    std::wstring refusal;  // the text of the box that keeps the dialog open
};

// A window that `owner` owns, such as its message box; nullptr when it has none.
HWND OwnedWindow(HWND owner)
{
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{owner};
    ::EnumThreadWindows(
        ::GetWindowThreadProcessId(owner, nullptr),
        [](HWND window, LPARAM param) -> BOOL {
            auto* search = reinterpret_cast<Search*>(param);
            if (::GetWindow(window, GW_OWNER) == search->owner && ::IsWindowVisible(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for a window that `find` gives, for at most the wait limit.
HWND WaitForWindow(const std::function<HWND()>& find)
{
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    HWND window = nullptr;
    while ((window = find()) == nullptr && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    return window;
}

// The identification code shows in the edit through the ANSI code page (950 here) and goes back as
// the unit's own bytes; what the user types goes in Big5, and a character Big5 lacks keeps the
// dialog open with a message.
TEST_F(Win32SheetTest, TheParameterDialogShowsTheCodeInBig5AndGivesBackTheUnitsBytes)
{
    const std::string big5 =
        "\xA5\x78\xA5\x5F"
        "01";
    const DialogCodeCase cases[] = {
        {"left as it opened", L"", true, big5, L""},
        {"19 bytes typed", L"台北市信義區測速照1", true,
         "\xA5\x78\xA5\x5F\xA5\xAB\xAB\x48\xB8\x71\xB0\xCF\xB4\xFA\xB3\x74\xB7\xD3"
         "1",
         L""},
        {"a character Big5 lacks", L"台北\x2603", false, big5, Widen(Text(TextId::DeviceIdNotInCodePage))},
    };
    CDeviceParams record;
    record.m_nAmSpeedLimit = 60;
    record.m_nCameraSpeedLimit = 100;
    const std::wstring caption = Widen(Text(TextId::ConfigSettingCaption));
    for (const DialogCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigSettingModel model(record, UnitTextOf(big5), false);
        CConfigSettingDlg dialog(model);
        std::wstring shown;
        std::wstring boxText;
        // The user, on a thread of its own while the dialog runs its modal loop.
        std::thread user([&] {
            // Ready once its initialisation has filled the edit.
            HWND found = nullptr;
            const HWND window = WaitForWindow([&] {
                found = ::FindWindowW(L"#32770", caption.c_str());
                return found != nullptr && !WindowTextOf(::GetDlgItem(found, IDC_SET_DEVICE_ID)).empty() ? found
                                                                                                         : nullptr;
            });
            if (window == nullptr) {
                if (found != nullptr) {
                    ::PostMessageW(found, WM_COMMAND, IDCANCEL, 0);  // the test fails, but does not hang
                }
                return;
            }
            const HWND edit = ::GetDlgItem(window, IDC_SET_DEVICE_ID);
            shown = WindowTextOf(edit);
            if (!c.typed.empty()) {
                ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed.c_str()));
            }
            ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            if (!c.refusal.empty()) {
                const HWND box = WaitForWindow([window] { return OwnedWindow(window); });
                if (box != nullptr) {
                    boxText = WindowTextOf(::GetDlgItem(box, 0xFFFF));
                    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                }
                WaitForWindow([window] { return OwnedWindow(window) == nullptr ? window : nullptr; });
                ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
        });
        const bool accepted = dialog.DoModal(nullptr);
        user.join();
        EXPECT_EQ(shown, L"台北01");
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(boxText, c.refusal);
        EXPECT_EQ(model.Settings().deviceId, c.sent);
    }
}

}  // namespace
