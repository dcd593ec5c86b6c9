/*
 * Hosts the device parameter page inside the property sheet and serves as the DeviceParamsView
 * that its DeviceConfigPage drives. DialogProc attaches the object to the page window on
 * WM_INITDIALOG and forwards later messages to OnMessage. OnMessage turns Set and Query clicks and
 * show or hide changes into page calls, unless the sheet is closing. The view methods wrap control
 * lookups in lambdas and hand them to PageRuns, so each runs on the window's thread and finds a
 * control only while the page window exists.
 */
#include "app_win32/device_config_dlg.h"

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/config_setting_dlg.h"
#include "app_win32/property_page.h"
#include "app_win32/resource.h"
#include "app_win32/vek_utility_sheet.h"
#include "device/wide_text_win32.h"

CDeviceConfigDlg::CDeviceConfigDlg(CVekUtilitySheet& sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                                   DeviceConfigPage::PortFn port)
    : m_sheet(sheet), m_runs(sheet), m_page(*this, link, state, worker, std::move(port))
{}

CDeviceConfigDlg::~CDeviceConfigDlg() = default;

PROPSHEETPAGEW CDeviceConfigDlg::PageRecord()
{
    return PropertyPageRecord(IDD_DEVICE_CONFIG, DialogProc, this);
}

HWND CDeviceConfigDlg::Control(ParamsCtl id) const
{
    // The handle is null before WM_INITDIALOG and after WM_NCDESTROY, so during those times the
    // PageRuns helpers find no control and do nothing.
    return m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, static_cast<int>(id)) : nullptr;
}

INT_PTR CALLBACK CDeviceConfigDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = AttachPage<CDeviceConfigDlg>(window, lParam);
        self->m_hWnd = window;
        ApplyDialogTexts(window, IDD_DEVICE_CONFIG);
        // The query button, hidden in the plain program, belongs to advanced mode, the only mode
        // that shows this page. The note that the unit needs restarting stays hidden.
        ::ShowWindow(::GetDlgItem(window, IDC_PARAMS_QUERY), SW_SHOW);
        return TRUE;
    }
    auto* self = AttachedPage<CDeviceConfigDlg>(window);
    return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CDeviceConfigDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Clicks are dropped while the sheet is closing, so no new run starts then; every command
        // returns TRUE either way.
        if (HIWORD(wParam) == BN_CLICKED && !m_sheet.Calls().Closing()) {
            if (LOWORD(wParam) == IDC_PARAMS_SET) {
                m_page.OnBnClickedSet();
            } else if (LOWORD(wParam) == IDC_PARAMS_QUERY) {
                m_page.OnBnClickedQuery();
            }
        }
        return TRUE;
    case WM_SHOWWINDOW:
        // A nonzero lParam means the show state changed because of the parent window, not a direct
        // ShowWindow on the page. Only direct shows and hides reach the page.
        if (lParam == 0 && !m_sheet.Calls().Closing()) {
            m_page.OnShowWindow(wParam != FALSE);
        }
        return FALSE;
    case WM_NCDESTROY:
        // Cleared here so that later view calls from a worker see no window instead of a destroyed
        // handle.
        m_hWnd = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void CDeviceConfigDlg::SetText(ParamsCtl id, const std::string& text)
{
    m_runs.SetControlText([&] { return Control(id); }, text);
}

std::string CDeviceConfigDlg::Text(ParamsCtl id)
{
    return Narrow(m_runs.ControlText([&] { return Control(id); }));
}

void CDeviceConfigDlg::Enable(ParamsCtl id, bool enable)
{
    m_runs.EnableControl([&] { return Control(id); }, enable);
}

bool CDeviceConfigDlg::RunConfigSettingDialog(ConfigSettingModel& model)
{
    // false is the fallback given to Run, the same result as a cancelled dialog. The sheet window
    // owns the modal dialog.
    return m_runs.Run(false, [&] {
        CConfigSettingDlg dialog(model);
        return dialog.DoModal(m_sheet.Window());
    });
}

void CDeviceConfigDlg::ShowUpdatePage()
{
    m_runs.Run([&] { m_sheet.ShowUpdatePageWhenIdle(); });
}

void CDeviceConfigDlg::EnableSheet(bool enable)
{
    m_runs.Run([&] { m_sheet.EnableControls(enable); });
}
