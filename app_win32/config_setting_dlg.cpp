/*
 * Runs a modal dialog over a ConfigSettingModel. DoModal passes the object's pointer as the
 * creation parameter, and DialogProc stores it in the window's DWLP_USER slot on WM_INITDIALOG so
 * later commands reach the object. OnInitDialog fills each box the model lists with its items,
 * selection and enabled state, and fills the device id field. OnOK copies every box's selection
 * and the typed id back into the model, and ends the dialog only when the model's Ok returns no
 * refusal.
 */
#include "app_win32/config_setting_dlg.h"

#include <string>

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/resource.h"
#include "app_win32/window_text.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"

bool CConfigSettingDlg::DoModal(HWND owner)
{
    // The dialog returns the value given to EndDialog, and OnOK passes IDOK only after the model
    // accepted. Cancel, and a DialogBoxParamW failure, both give a result other than IDOK, so the
    // method returns false.
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONFIG_SETTING), owner, DialogProc,
                             reinterpret_cast<LPARAM>(this)) == IDOK;
}

INT_PTR CALLBACK CConfigSettingDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CConfigSettingDlg*>(lParam)->OnInitDialog(window);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find DWLP_USER still zero, so the null check
    // returns FALSE for them.
    auto* self = reinterpret_cast<CConfigSettingDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr || message != WM_COMMAND) {
        return FALSE;
    }
    if (LOWORD(wParam) == IDOK) {
        self->OnOK(window);
        return TRUE;
    }
    // Esc and the close box also arrive as IDCANCEL; they end the dialog without writing anything
    // to the model.
    if (LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(window, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

void CConfigSettingDlg::OnInitDialog(HWND window)
{
    ApplyDialogTexts(window, IDD_CONFIG_SETTING);
    // Each entry's box value is used directly as the dialog control id, which control_ids.cpp
    // checks at compile time. If the boxes do not sort, items are appended in model order, so the
    // CB_SETCURSEL index here and the CB_GETCURSEL index in OnOK match the model's item index.
    for (const ConfigSettingModel::Label& entry : ConfigSettingModel::Boxes()) {
        const HWND box = ::GetDlgItem(window, static_cast<int>(entry.box));
        for (const SettingItem& item : m_model.Items(entry.box)) {
            ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item.text).c_str()));
        }
        ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(m_model.Selected(entry.box)), 0);
        ::EnableWindow(box, m_model.Enabled(entry.box) ? TRUE : FALSE);
    }
    ::SetDlgItemTextW(window, IDC_SET_DEVICE_ID, Widen(m_model.DeviceId()).c_str());
}

void CConfigSettingDlg::OnOK(HWND window)
{
    for (const ConfigSettingModel::Label& entry : ConfigSettingModel::Boxes()) {
        // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, and that value goes to Select
        // unchanged.
        const int index =
            static_cast<int>(::SendDlgItemMessageW(window, static_cast<int>(entry.box), CB_GETCURSEL, 0, 0));
        m_model.Select(entry.box, index);
    }
    // The model puts the code into the unit's code page.
    m_model.SetDeviceId(Narrow(WindowTextOf(::GetDlgItem(window, IDC_SET_DEVICE_ID))));
    // On a refusal the dialog stays open with the user's edits intact, and focus moves to the
    // control the refusal names.
    if (const std::optional<ConfigSettingModel::Refusal> refused = m_model.Ok()) {
        ::MessageBoxW(window, Widen(refused->message).c_str(), Widen(Text(TextId::ConfigSettingCaption)).c_str(),
                      MB_OK | MB_ICONINFORMATION);
        ::SetFocus(::GetDlgItem(window, static_cast<int>(refused->control)));
        return;
    }
    ::EndDialog(window, IDOK);
}
