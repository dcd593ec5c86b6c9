#include "app_win32/about_dlg.h"

#include "app_win32/resource.h"
#include "app_win32/wide_text.h"

PROPSHEETPAGEW CAboutDlg::PageRecord()
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DEFAULT;
    page.hInstance = ::GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_ABOUT);
    page.pfnDlgProc = DialogProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CAboutDlg*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = window;
        ::SetDlgItemTextW(window, IDC_VERSION_LINE, Widen(self->m_versionLine).c_str());
        return TRUE;
    }
    if (message == WM_NCDESTROY) {
        if (auto* self = reinterpret_cast<CAboutDlg*>(::GetWindowLongPtrW(window, DWLP_USER))) {
            self->m_hWnd = nullptr;
        }
    }
    return FALSE;
}
