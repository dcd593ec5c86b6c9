/*
 * Win32 side of the database update page: the dialog procedure attaches the object at
 * WM_INITDIALOG, localises and fills the controls, and passes commands and show and close messages
 * to the UpdatePage member, which carries out the update. UpdatePage in turn drives the controls
 * through the UpdateView methods here, most of them wrapped in a PageRuns call. Each one looks its
 * control up through Control, so it does nothing before the window exists or after WM_NCDESTROY
 * clears m_hWnd. Only the database file browser and the voice folder chooser are handled here
 * rather than by UpdatePage.
 */
#include "app_win32/upload_db_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/choose_folder.h"
#include "app_win32/property_page.h"
#include "app_win32/resource.h"
#include "app_win32/vek_utility_sheet.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"

namespace {

// Pairs of display text and pattern; the literal's own terminator after the last explicit null
// ends the list with the double null the dialog needs.
constexpr wchar_t kDbFileFilter[] = L"SCDB Files (*.bin)\0*.bin\0";
// Room for a long path from the open-file dialog.
constexpr DWORD kFileNameChars = 32768;

// In the template but not shown after start-up; advanced mode shows them with the rest.
constexpr int kHiddenAtStart[] = {IDC_BROWSE,          IDC_VOICE_DIR,     IDC_DB_VERSION,
                                  IDC_VOICE_DIR_LABEL, IDC_DB_PATH_LABEL, IDC_DB_UPLOAD,
                                  IDC_DB_FILE,         IDC_UNUSED_FRAME,  IDC_DB_ONLY};

// Port names are 8-bit text in the ANSI code page, as discovery lists them and the link opens them.
std::string AnsiText(const std::wstring& text)
{
    std::string ansi;
    NarrowAnsi(text, &ansi);
    return ansi;
}

// EnumChildWindows callback; returning TRUE keeps the enumeration going, so every descendant of
// the page is shown, nested ones included.
BOOL CALLBACK ShowChild(HWND child, LPARAM)
{
    ::ShowWindow(child, SW_SHOW);
    return TRUE;
}

}  // namespace

// Members are built in declaration order, so m_page, which gets *this as its view, comes after
// m_runs and m_usbDlg.
CUploadDBDlg::CUploadDBDlg(CVekUtilitySheet& sheet, CSerialComm& link, SheetState& state, bool advanced)
    : m_sheet(sheet), m_bAdvanced(advanced), m_runs(sheet), m_page(*this, link, state)
{}

CUploadDBDlg::~CUploadDBDlg() = default;

PROPSHEETPAGEW CUploadDBDlg::PageRecord()
{
    return PropertyPageRecord(IDD_UPLOAD_DB, DialogProc, this);
}

HWND CUploadDBDlg::Control(Ctl id) const
{
    // Null before the window is made and after WM_NCDESTROY, and also for an id the template
    // lacks; the view methods below treat null as "nothing to do".
    return m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, static_cast<int>(id)) : nullptr;
}

void CUploadDBDlg::CloseDialogs()
{
    // Called while the window closes, so neither modeless dialog outlives its owner; the replug
    // dialog gives back its hold on the sheet through End.
    m_runs.WaitDialog().Close();
    m_usbDlg.Close();
}

// ---- window ----------------------------------------------------------------------------------

INT_PTR CALLBACK CUploadDBDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_INITDIALOG is the first message that carries the page record; any message before it finds
    // no attached object and gets FALSE, the default handling.
    if (message == WM_INITDIALOG) {
        auto* self = AttachPage<CUploadDBDlg>(window, lParam);
        self->m_hWnd = window;
        self->OnInitDialog();
        // FALSE tells the dialog manager not to set the default keyboard focus itself.
        return FALSE;
    }
    auto* self = AttachedPage<CUploadDBDlg>(window);
    return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CUploadDBDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // LOWORD is the control id and HIWORD the notification code; TRUE marks the command as
        // handled.
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SHOWWINDOW:
        // The page shown or hidden by the sheet; not the window being restored from an icon.
        if (lParam == 0 && !m_sheet.Calls().Closing()) {
            m_page.OnShowWindow(wParam != FALSE);
        }
        return FALSE;
    case WM_CLOSE:
        // Only a close aimed at the page itself saves the settings; closing the window does not.
        m_page.OnClose();
        return TRUE;
    case WM_NCDESTROY:
        // The last message the window gets; once the handle is cleared, view calls still coming
        // from running work find no controls and do nothing.
        m_hWnd = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void CUploadDBDlg::OnInitDialog()
{
    ApplyDialogTexts(m_hWnd, IDD_UPLOAD_DB);
    ::SendDlgItemMessageW(m_hWnd, IDC_REGION_COMBO, CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(Widen(::Text(TextId::RegionTaiwan)).c_str()));
    ::SendDlgItemMessageW(m_hWnd, IDC_REGION_COMBO, CB_SETCURSEL, 0, 0);
    // Advanced mode shows every child, template-hidden ones included; otherwise only the listed
    // ids are hidden, and an id missing from the template gives a null handle, on which ShowWindow
    // does nothing.
    if (m_bAdvanced) {
        ::EnumChildWindows(m_hWnd, ShowChild, 0);
    } else {
        for (int id : kHiddenAtStart) {
            ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
        }
    }
    // UpdatePage starts only after every control has its text, contents and visibility.
    m_page.OnInitDialog();
}

void CUploadDBDlg::OnCommand(int id, int code)
{
    // Once the sheet is closing, no command is acted on.
    if (m_sheet.Calls().Closing()) {
        return;
    }
    // The port combo sends combo notifications, not clicks: drop-down and selection change go to
    // the page, and any other code is ignored.
    if (id == IDC_PORT) {
        if (code == CBN_DROPDOWN) {
            m_page.OnCbnDropdownPort();
        } else if (code == CBN_SELCHANGE) {
            m_page.OnCbnSelchangePort();
        }
        return;
    }
    // Every other handled control is a button; focus and other button notifications are dropped.
    if (code != BN_CLICKED) {
        return;
    }
    switch (id) {
    case IDC_UPDATE:
        m_page.OnBnClickedUpdate();
        break;
    case IDC_DB_UPLOAD:
        m_page.OnBnClickedDbUpload();
        break;
    case IDC_BROWSE:
        OnBnClickedBrowse();
        break;
    case IDC_CLEAR_POI:
        m_page.OnBnClickedClearPoi();
        break;
    case IDC_QUERY:
        m_page.OnBnClickedQuery();
        break;
    case IDC_VOICE_DIR:
        OnBnClickedVoiceDir();
        break;
    case IDC_DB_ONLY:
        m_page.OnBnClickedDbOnly();
        break;
    case IDC_SKIP_CURRENT:
        m_page.OnBnClickedSkipCurrent();
        break;
    default:
        // 1056 is a mark the runs set, not a choice: its click changes nothing.
        break;
    }
}

void CUploadDBDlg::OnBnClickedBrowse()
{
    // The buffer starts as all nulls, so the dialog opens with no file name filled in.
    std::wstring file(kFileNameChars, L'\0');
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = m_hWnd;
    open.lpstrFilter = kDbFileFilter;
    open.lpstrFile = file.data();
    open.nMaxFile = kFileNameChars;
    open.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    // FALSE on cancel as well as on failure; nothing changes then.
    if (!::GetOpenFileNameW(&open)) {
        return;
    }
    // Cuts the buffer at the first null, e.g. a 32,768-character buffer holding C:\db\a.bin
    // becomes 11 characters.
    file.resize(::lstrlenW(file.c_str()));
    const std::filesystem::path path(file);
    m_page.SetBrowsedDbFile(path);
    SetText(Ctl::DbFileLabel, Narrow(file));
    // The upload button is enabled only once a file has been chosen.
    Enable(Ctl::DbUpload, true);
}

void CUploadDBDlg::OnBnClickedVoiceDir()
{
    // Kept for the page's lifetime; nothing on this page sends from it.
    const std::filesystem::path folder = ChooseFolder(
        m_hWnd, ::Text(TextId::ChooseVoiceFolder),
        [this](const std::string& why) { m_sheet.ShowMessageBox(why, ::Text(TextId::ErrorCaption), false); });
    // An empty result leaves the previously chosen folder in place.
    if (!folder.empty()) {
        m_voiceDir = folder;
    }
}

void CUploadDBDlg::SetGivenDbFile(const std::filesystem::path& file)
{
    m_page.SetGivenDbFile(file);
    // Unlike browsing, this does not enable the upload button.
    SetText(Ctl::DbFileLabel, Narrow(file.wstring()));
}

// ---- view ------------------------------------------------------------------------------------

void CUploadDBDlg::SetText(Ctl id, const std::string& text)
{
    // The control is looked up inside the lambda, so it uses the handle that is current when the
    // call actually runs.
    m_runs.SetControlText([&] { return Control(id); }, text);
}

std::string CUploadDBDlg::Text(Ctl id)
{
    const std::wstring text = m_runs.ControlText([&] { return Control(id); });
    // The port combo's text goes back to the ANSI code page like the other port names; every other
    // control goes through Narrow.
    return id == Ctl::Port ? AnsiText(text) : Narrow(text);
}

void CUploadDBDlg::Enable(Ctl id, bool enable)
{
    m_runs.EnableControl([&] { return Control(id); }, enable);
}

void CUploadDBDlg::SetChecked(Ctl id, bool checked)
{
    m_runs.Run([&] {
        if (Control(id) != nullptr) {
            ::CheckDlgButton(m_hWnd, static_cast<int>(id), checked ? BST_CHECKED : BST_UNCHECKED);
        }
    });
}

bool CUploadDBDlg::Checked(Ctl id)
{
    // The lambda answers false for a missing control as well as for an unchecked box.
    return m_runs.Run(false, [&] {
        return Control(id) != nullptr && ::IsDlgButtonChecked(m_hWnd, static_cast<int>(id)) == BST_CHECKED;
    });
}

void CUploadDBDlg::SetProgress(int position)
{
    m_runs.Run([&] {
        if (const HWND bar = Control(Ctl::Progress)) {
            ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        }
    });
}

void CUploadDBDlg::SetProgressRange(int total)
{
    m_runs.Run([&] {
        if (const HWND bar = Control(Ctl::Progress)) {
            ::SendMessageW(bar, PBM_SETRANGE32, 0, std::max(total, 0));
        }
    });
}

void CUploadDBDlg::Focus(Ctl id)
{
    m_runs.Run([&] {
        if (const HWND control = Control(id)) {
            ::SetFocus(control);
        }
    });
}

void CUploadDBDlg::SetPorts(const std::vector<std::string>& names)
{
    m_runs.Run([&] {
        const HWND combo = Control(Ctl::Port);
        if (combo == nullptr) {
            return;
        }
        ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (const std::string& name : names) {
            ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WidenAnsi(name).c_str()));
        }
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    });
}

std::vector<std::string> CUploadDBDlg::Ports()
{
    return m_runs.Run(std::vector<std::string>(), [&] {
        std::vector<std::string> names;
        const HWND combo = Control(Ctl::Port);
        if (combo == nullptr) {
            return names;
        }
        const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const int length = static_cast<int>(::SendMessageW(combo, CB_GETLBTEXTLEN, i, 0));
            // One more character for the terminator CB_GETLBTEXT writes; a CB_ERR length of -1 is
            // clamped to 0, giving an empty name.
            std::wstring name(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
            ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name.data()));
            // Drops the terminator so the string holds only the name.
            name.resize(static_cast<std::size_t>(std::max(length, 0)));
            names.push_back(AnsiText(name));
        }
        return names;
    });
}

void CUploadDBDlg::SelectPort(int index)
{
    m_runs.Run([&] {
        if (const HWND combo = Control(Ctl::Port)) {
            const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
            ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index >= 0 && index < count ? index : -1), 0);
        }
    });
}

int CUploadDBDlg::SelectedPort()
{
    return m_runs.Run(-1, [&] {
        const HWND combo = Control(Ctl::Port);
        // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, the same answer as for a
        // missing window.
        return combo != nullptr ? static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
    });
}

void CUploadDBDlg::ShowReplug()
{
    // The sheet's window is the owner, and the sheet's hold keeps it disabled while the prompt
    // shows.
    m_runs.Run([&] { m_usbDlg.Show(m_sheet.Window(), m_sheet.Hold()); });
}

void CUploadDBDlg::SetReplugPrompt(ReplugPrompt prompt)
{
    m_runs.Run([&] { m_usbDlg.SetPrompt(prompt); });
}

bool CUploadDBDlg::ReplugCancelled()
{
    // A window that is going away ends the wait as Esc would.
    return m_usbDlg.Cancelled() || m_sheet.Calls().Closing();
}

void CUploadDBDlg::CloseReplug()
{
    m_runs.Run([&] { m_usbDlg.Close(); });
}

void CUploadDBDlg::EnableSheet(bool enable)
{
    m_runs.Run([&] { m_sheet.LockSheet(enable); });
}
