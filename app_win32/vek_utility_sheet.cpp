#include "app_win32/vek_utility_sheet.h"

#include <commctrl.h>
#include <dbt.h>
#include <prsht.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app_win32/about_dlg.h"
#include "app_win32/app_version.h"
#include "app_win32/device_config_dlg.h"
#include "app_win32/program_icon_win32.h"
#include "app_win32/upload_db_dlg.h"
#include "app_win32/wav_upload_dlg.h"
#include "app_win32/window_placement_win32.h"
#include "device/ansi_path_win32.h"
#include "device/serial_comm.h"
#include "device/wide_text_win32.h"
#include "platform/program_folder.h"
#include "shell/port_command.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;
// How often a deferred switch to the update page looks whether the window's run has ended.
constexpr UINT_PTR kIdleLookTimer = 1;
constexpr UINT kIdleLookMs = 50;
// After a device came or went: the port list is looked at once the burst of notifications is over
// (a port's arrival comes with its device's and its interface's), again while a run keeps the list
// as it is, and once more after the settling time, by when Windows has surely written the port's
// name and properties.
constexpr UINT_PTR kPortLookTimer = 2;
constexpr UINT kPortLookMs = 300;
constexpr UINT_PTR kPortSettleTimer = 3;
constexpr UINT kPortSettleMs = 2000;
// The device interface class of COM ports (GUID_DEVINTERFACE_COMPORT).
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// How often a closing window looks whether its run has returned, between the calls it serves.
constexpr DWORD kShutdownLookMs = 20;
// The window ends this far below its first page: the strip of the standard buttons is cut off.
constexpr int kStripBelowPage = 20;
constexpr int kApplyButton = 0x3021;
constexpr int kStandardButtons[] = {IDOK, IDCANCEL, kApplyButton, IDHELP};
// DLGTEMPLATEEX begins with dlgVer and this signature; its style follows helpID and exStyle.
constexpr WORD kExtendedTemplateSignature = 0xFFFF;
constexpr std::size_t kExtendedStyleOffset = 12;
// Where the menu, class and title begin, in words: after the fixed part of each template kind.
constexpr std::size_t kTemplateNamesAt = 9;
constexpr std::size_t kExtendedTemplateNamesAt = 13;
constexpr WORD kOrdinalMark = 0xFFFF;
// The pages' templates are laid out in "MS Shell Dlg" at this size.
constexpr WORD kPageFontPoints = 8;

// The sheet whose window PropertySheetW is making: its callback has no other way to find it.
CVekUtilitySheet* g_creating = nullptr;
bool g_createVisible = true;

DWORD* TemplateStyle(LPARAM dialogTemplate)
{
    auto* bytes = reinterpret_cast<BYTE*>(dialogTemplate);
    const auto* words = reinterpret_cast<const WORD*>(bytes);
    if (words[1] == kExtendedTemplateSignature) {
        return reinterpret_cast<DWORD*>(bytes + kExtendedStyleOffset);
    }
    return reinterpret_cast<DWORD*>(bytes);
}

// The point size of the template's font (DS_SETFONT): it follows the menu, class and title.
WORD* TemplateFontSize(LPARAM dialogTemplate)
{
    auto* words = reinterpret_cast<WORD*>(dialogTemplate);
    const bool extended = words[1] == kExtendedTemplateSignature;
    if ((*TemplateStyle(dialogTemplate) & DS_SETFONT) == 0) {
        return nullptr;
    }
    WORD* at = words + (extended ? kExtendedTemplateNamesAt : kTemplateNamesAt);
    for (int name = 0; name < 3; ++name) {
        if (*at == 0) {
            ++at;
        } else if (*at == kOrdinalMark) {
            at += 2;
        } else {
            while (*at != 0) {
                ++at;
            }
            ++at;
        }
    }
    return at;
}

}  // namespace

std::string CVekUtilitySheet::ApplicationTitle()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "VekUtility";
    }
    return Narrow(std::filesystem::path(path).stem().wstring());
}

CVekUtilitySheet::CVekUtilitySheet(const Options& options)
    : m_options(options), m_pSerial(std::make_unique<CSerialComm>()), m_model(*this, options.advanced)
{
    SheetState& state = m_model.State();
    m_pageUpload = std::make_unique<CUploadDBDlg>(*this, *m_pSerial, state, options.advanced);
    if (m_model.Advanced()) {
        // Their runs use the port selected on the update page.
        const auto port = [this] { return m_pageUpload->Text(Ctl::Port); };
        RunWorker& worker = m_pageUpload->Page().Worker();
        m_pageDeviceConfig = std::make_unique<CDeviceConfigDlg>(*this, *m_pSerial, state, worker, port);
        m_pageWavUpload = std::make_unique<CWavUploadDlg>(*this, *m_pSerial, state, worker, port);
    }
    m_pageAbout = std::make_unique<CAboutDlg>(ProgramAboutLine(AppFileVersion()));
    // Each acknowledged frame reaches the window as WM_TRANSFER_PROGRESS, sent from the
    // transferring thread, which goes on once the window has shown it.
    m_pSerial->SetProgressCallback([this](std::int64_t done, std::int64_t total) {
        const HWND window = m_hWnd;
        if (window != nullptr && !m_calls.Closing()) {
            ::SendMessageW(window, WM_TRANSFER_PROGRESS, static_cast<WPARAM>(done), static_cast<LPARAM>(total));
        }
    });
}

CVekUtilitySheet::~CVekUtilitySheet()
{
    Shutdown();
    if (m_hWnd != nullptr) {
        ::DestroyWindow(m_hWnd);
    }
    // The pages' runs use the serial link: the pages go first, the update page, whose worker the
    // others share, last of them.
    m_pageAbout.reset();
    m_pageWavUpload.reset();
    m_pageDeviceConfig.reset();
    m_pageUpload.reset();
    m_pSerial->SetProgressCallback({});
    m_pSerial->Close();
    m_pSerial.reset();
}

// ---- the window --------------------------------------------------------------------------------

bool CVekUtilitySheet::Create(bool visible)
{
    std::vector<PROPSHEETPAGEW> pages;
    for (const SheetPage page : m_model.Pages()) {
        switch (page) {
        case SheetPage::Update:
            pages.push_back(m_pageUpload->PageRecord());
            break;
        case SheetPage::Params:
            pages.push_back(m_pageDeviceConfig->PageRecord());
            break;
        case SheetPage::Voice:
            pages.push_back(m_pageWavUpload->PageRecord());
            break;
        case SheetPage::About:
            pages.push_back(m_pageAbout->PageRecord());
            break;
        case SheetPage::None:
            break;
        }
    }

    const std::wstring title = Widen(m_options.title);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP | PSH_USECALLBACK;
    header.hInstance = ::GetModuleHandleW(nullptr);
    header.pszCaption = title.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = 0;
    header.ppsp = pages.data();
    header.pfnCallback = SheetCallback;

    g_creating = this;
    g_createVisible = visible;
    const INT_PTR result = ::PropertySheetW(&header);
    g_creating = nullptr;
    if (result == 0 || result == -1 || m_hWnd == nullptr) {
        m_hWnd = nullptr;
        return false;
    }
    OnInitDialog();
    if (visible) {
        ::ShowWindow(m_hWnd, SW_SHOW);
        ::SetForegroundWindow(m_hWnd);
    }
    return true;
}

int CALLBACK CVekUtilitySheet::SheetCallback(HWND window, UINT message, LPARAM lParam)
{
    if (message == PSCB_PRECREATE && lParam != 0) {
        // A title, a system menu and a close box; no help button, and hidden for tests that ask so.
        DWORD* style = TemplateStyle(lParam);
        *style &= ~static_cast<DWORD>(DS_CONTEXTHELP);
        // The sheet measures its pages in its own font: with the pages' font their dialog units
        // come out the same (wine's sheet template asks for a larger one).
        if (WORD* points = TemplateFontSize(lParam)) {
            *points = kPageFontPoints;
        }
        if (!g_createVisible) {
            *style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
    } else if (message == PSCB_INITIALIZED && g_creating != nullptr) {
        CVekUtilitySheet* self = g_creating;
        self->m_hWnd = window;
        ::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(self));
        self->m_calls.Attach(window);
        self->m_powerHold.SetWindow(window);
        self->m_hold.SetWindow(window);
    }
    return 0;
}

void CVekUtilitySheet::OnInitDialog()
{
    FitToFirstPage();
    PlaceMainWindow(m_hWnd, ProgramFolder());
    SetProgramIcon(m_hWnd);
    for (int id : kStandardButtons) {
        if (const HWND button = ::GetDlgItem(m_hWnd, id)) {
            ::ShowWindow(button, SW_HIDE);
            ::EnableWindow(button, FALSE);
        }
    }
    ::SetPropW(m_hWnd, kWindowMark, reinterpret_cast<HANDLE>(1));
    WatchPorts();
}

void CVekUtilitySheet::WatchPorts()
{
    // Windows tells every top-level window about ports (DBT_DEVTYP_PORT) and device tree changes;
    // arrivals and removals of the COM port interface come to those that ask.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kComPortInterface;
    m_hPortNotify = ::RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CVekUtilitySheet::StopWatchingPorts()
{
    if (m_hPortNotify != nullptr) {
        ::UnregisterDeviceNotification(m_hPortNotify);
        m_hPortNotify = nullptr;
    }
    if (m_hWnd != nullptr) {
        ::KillTimer(m_hWnd, kPortLookTimer);
        ::KillTimer(m_hWnd, kPortSettleTimer);
    }
}

void CVekUtilitySheet::OnDeviceChange(WPARAM event, LPARAM data)
{
    if (m_bShutDown) {
        return;
    }
    if (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
        if (header != nullptr && header->dbch_devicetype != DBT_DEVTYP_PORT &&
            header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
            return;  // a volume, a handle: no port
        }
    } else if (event != DBT_DEVNODES_CHANGED) {
        return;
    }
    m_bPortsStale = true;
    ::SetTimer(m_hWnd, kPortLookTimer, kPortLookMs, nullptr);
    ::SetTimer(m_hWnd, kPortSettleTimer, kPortSettleMs, nullptr);
}

void CVekUtilitySheet::LookAtPorts()
{
    // A run keeps its port: the list follows once the run has ended, the timer looking again.
    if (!m_bPortsStale || m_pageUpload->Page().RefreshPorts()) {
        m_bPortsStale = false;
        ::KillTimer(m_hWnd, kPortLookTimer);
    }
}

void CVekUtilitySheet::FitToFirstPage()
{
    RECT sheet;
    RECT page;
    const HWND first = PropSheet_IndexToHwnd(m_hWnd, 0);
    if (first == nullptr || !::GetWindowRect(m_hWnd, &sheet) || !::GetWindowRect(first, &page)) {
        return;
    }
    ::MoveWindow(m_hWnd, sheet.left, sheet.top, sheet.right - sheet.left, page.bottom + kStripBelowPage - sheet.top,
                 TRUE);
}

LRESULT CALLBACK CVekUtilitySheet::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR self)
{
    auto* sheet = reinterpret_cast<CVekUtilitySheet*>(self);
    if (message == WM_NCDESTROY) {
        sheet->StopWatchingPorts();
        ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        ::RemovePropW(window, kWindowMark);
        sheet->m_calls.Detach();
        sheet->m_powerHold.SetWindow(nullptr);
        sheet->m_hold.SetWindow(nullptr);
        sheet->m_hWnd = nullptr;
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    return sheet->WindowProc(message, wParam, lParam);
}

LRESULT CVekUtilitySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_RUN_ON_WINDOW_THREAD:
        m_calls.Serve(wParam);
        return 0;
    case WM_TRANSFER_PROGRESS:
        if (!m_calls.Closing()) {
            OnTransferProgress(static_cast<std::int64_t>(wParam), static_cast<std::int64_t>(lParam));
        }
        return 0;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data == nullptr || data->dwData != kPortCommandId) {
            break;  // not ours
        }
        return OnCopyData(*data) ? TRUE : FALSE;
    }
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        return TRUE;
    case WM_DPICHANGED:
        TakeSuggestedDpiRect(m_hWnd, lParam);
        return 0;
    case WM_CLOSE:
        // The close box is greyed while a device operation runs; a close that comes anyway (from
        // another program) is refused then. Otherwise it presses the sheet's Cancel, which ends
        // the message loop.
        if (!m_bShutDown && m_model.MayClose()) {
            PropSheet_PressButton(m_hWnd, PSBTN_CANCEL);
            if (!Ended()) {
                // Wine presses no Cancel button that is disabled; the button's own command does.
                ::DefSubclassProc(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        }
        return 0;
    case WM_QUERYENDSESSION:
        // Logoff, restart or shutdown asks first; during device work the answer is no (Windows
        // shows the reason the power hold gave), since it would cut the unit's update short.
        return Busy() ? FALSE : TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE && !m_bShutDown) {
            // The session ends anyway (the user insisted): the runs are ended, and clean up their
            // work files, before the process goes.
            Shutdown();
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE && Busy()) {
            return 0;
        }
        break;
    case WM_COMMAND:
        // The standard buttons are neither shown nor usable; Esc (Cancel) closes the window only
        // while no device operation runs.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == kApplyButton || LOWORD(wParam) == IDHELP) {
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL && (Busy() || m_bShutDown)) {
            return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == kIdleLookTimer) {
            ::KillTimer(m_hWnd, kIdleLookTimer);
            m_model.OnIdleLook();
            return 0;
        }
        if (wParam == kPortLookTimer) {
            LookAtPorts();
            return 0;
        }
        if (wParam == kPortSettleTimer) {
            ::KillTimer(m_hWnd, kPortSettleTimer);
            m_bPortsStale = true;
            ::SetTimer(m_hWnd, kPortLookTimer, kPortLookMs, nullptr);
            return 0;
        }
        break;
    default:
        break;
    }
    return ::DefSubclassProc(m_hWnd, message, wParam, lParam);
}

bool CVekUtilitySheet::Ended() const
{
    return m_hWnd == nullptr || PropSheet_GetCurrentPageHwnd(m_hWnd) == nullptr;
}

std::vector<HWND> CVekUtilitySheet::ModelessDialogs() const
{
    std::vector<HWND> dialogs{m_pageUpload->ReplugDialog().Window(), m_pageUpload->WaitDialog().Window()};
    if (m_pageDeviceConfig) {
        dialogs.push_back(m_pageDeviceConfig->WaitDialog().Window());
        dialogs.push_back(m_pageWavUpload->WaitDialog().Window());
    }
    return dialogs;
}

void CVekUtilitySheet::Run()
{
    MSG message;
    while (!Ended()) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            break;
        }
        bool handled = false;
        for (const HWND dialog : ModelessDialogs()) {
            if (dialog != nullptr && ::IsDialogMessageW(dialog, &message)) {
                handled = true;
                break;
            }
        }
        if (!handled && !PropSheet_IsDialogMessage(m_hWnd, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    Shutdown();
    if (m_hWnd != nullptr) {
        RememberMainWindowPlace(m_hWnd, ProgramFolder());
        ::DestroyWindow(m_hWnd);
    }
}

void CVekUtilitySheet::PumpMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void CVekUtilitySheet::CloseDialogs()
{
    m_pageUpload->CloseDialogs();
    if (m_pageDeviceConfig) {
        m_pageDeviceConfig->WaitDialog().Close();
        m_pageWavUpload->WaitDialog().Close();
    }
}

void CVekUtilitySheet::Shutdown()
{
    if (m_bShutDown) {
        return;
    }
    m_bShutDown = true;
    m_model.SetClosing();
    if (m_hWnd != nullptr) {
        ::KillTimer(m_hWnd, kIdleLookTimer);
    }
    StopWatchingPorts();
    // From here on a worker's view calls return at once; the runs' waits end early.
    m_calls.SetClosing();
    m_pageUpload->Page().CancelRuns();
    CloseDialogs();
    // A worker may be inside a view call that waits for this thread, so this thread handles the
    // calls sent to it until the run has returned; only then is its thread joined.
    while (m_pageUpload->Page().RunActive()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kShutdownLookMs, QS_SENDMESSAGE);
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    m_pageUpload->Page().WaitUntilIdle();
}

// ---- the control lock, progress and the port-number command ---------------------------------------

bool CVekUtilitySheet::Busy() const
{
    return m_model.Busy();
}

void CVekUtilitySheet::EnableControls(bool bEnable)
{
    m_model.OnMaintenanceLock(bEnable);
}

void CVekUtilitySheet::LockSheet(bool enable)
{
    m_model.OnSheetLock(enable);
}

void CVekUtilitySheet::SetCloseBoxEnabled(bool enable)
{
    m_model.EnableCloseBox(enable);
}

void CVekUtilitySheet::ShowUpdatePageWhenIdle()
{
    if (m_bShutDown || m_hWnd == nullptr) {
        return;
    }
    m_model.ShowUpdatePageWhenIdle();
}

void CVekUtilitySheet::OnTransferProgress(std::int64_t done, std::int64_t total)
{
    m_model.OnTransferProgress(done, total);
}

bool CVekUtilitySheet::OnCopyData(const COPYDATASTRUCT& data)
{
    if (data.lpData == nullptr && data.cbData != 0) {
        return false;
    }
    const std::string_view message(static_cast<const char*>(data.lpData), data.cbData);
    return m_model.OnPortCommand(message).taken;
}

// ---- the window as the model's view ------------------------------------------------------------

bool CVekUtilitySheet::RunActive() const
{
    return m_pageUpload != nullptr && m_pageUpload->Page().RunActive();
}

void CVekUtilitySheet::LockUpdatePage(bool enable)
{
    m_pageUpload->Page().EnableControls(enable);
}

void CVekUtilitySheet::EnableMaintenancePages(bool enable)
{
    if (m_pageDeviceConfig) {
        m_pageDeviceConfig->Page().EnableControls(enable);
        m_pageWavUpload->Page().EnableControls(enable);
    }
}

void CVekUtilitySheet::EnableCloseBox(bool enable)
{
    // Every lock and unlock comes here, so the power rule hears of the control lock here too.
    m_powerRule.OnControlLock(!enable);
    if (m_hWnd == nullptr) {
        return;
    }
    // Grey (or enable again) the Close item of the system menu, and with it the close box.
    const HMENU menu = ::GetSystemMenu(m_hWnd, FALSE);
    if (menu == nullptr) {
        return;
    }
    ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
    // The caption's close box follows the menu item once the frame is drawn again.
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void CVekUtilitySheet::ShowUpdatePage()
{
    if (m_hWnd != nullptr) {
        ::KillTimer(m_hWnd, kIdleLookTimer);
        PropSheet_SetCurSel(m_hWnd, nullptr, 0);
    }
}

void CVekUtilitySheet::LookAgainLater()
{
    if (m_hWnd != nullptr) {
        ::SetTimer(m_hWnd, kIdleLookTimer, kIdleLookMs, nullptr);
    }
}

void CVekUtilitySheet::ShowTransferProgress(SheetPage page, std::int64_t done, std::int64_t total)
{
    if (page == SheetPage::Update) {
        m_pageUpload->Page().OnTransferProgress(done, total);
    } else if (page == SheetPage::Voice && m_pageWavUpload) {
        m_pageWavUpload->Page().OnTransferProgress(done, total);
    }
}

std::optional<std::filesystem::path> CVekUtilitySheet::CommandFile(const std::string& bytes)
{
    // 8-bit text in the ANSI code page; the file is opened through its wide name.
    return PathFromAnsi(bytes);
}

void CVekUtilitySheet::RefreshPorts()
{
    m_pageUpload->Page().RefreshPorts();
}

bool CVekUtilitySheet::SelectPortNumber(int n)
{
    return m_pageUpload->Page().SelectPortNumber(n);
}

std::vector<std::string> CVekUtilitySheet::ListedPorts()
{
    return m_pageUpload->Ports();
}

void CVekUtilitySheet::StartUpdateWith(const std::filesystem::path& dbFile)
{
    m_pageUpload->SetGivenDbFile(dbFile);
    m_pageUpload->Page().OnBnClickedUpdate();
}

bool CVekUtilitySheet::ShowMessageBox(const std::string& text, const std::string& caption, bool yesNo)
{
    if (m_showMessageBox) {
        return m_showMessageBox(text, caption, yesNo);
    }
    const int answer = ::MessageBoxW(m_hWnd, Widen(text).c_str(), Widen(caption).c_str(),
                                     (yesNo ? MB_YESNO : MB_OK) | MB_SETFOREGROUND);
    return answer == (yesNo ? IDYES : IDOK);
}
