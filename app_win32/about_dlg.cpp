/*
 * Runs the About property page: its record ties the dialog template to DialogProc, which fills the
 * texts on init and tracks the page's window handle.
 */
#include "app_win32/about_dlg.h"

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/property_page.h"
#include "app_win32/resource.h"
#include "device/wide_text_win32.h"

PROPSHEETPAGEW CAboutDlg::PageRecord()
{
    return PropertyPageRecord(IDD_ABOUT, DialogProc, this);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = AttachPage<CAboutDlg>(window, lParam);
        self->m_hWnd = window;
        // Catalogue texts go first, so the version line set next is the text that stays.
        ApplyDialogTexts(window, IDD_ABOUT);
        ::SetDlgItemTextW(window, IDC_VERSION_LINE, Widen(self->m_versionLine).c_str());
        return TRUE;
    }
    if (message == WM_NCDESTROY) {
        if (auto* self = AttachedPage<CAboutDlg>(window)) {
            self->m_hWnd = nullptr;
        }
    }
    return FALSE;
}
