#pragma once
#include <windows.h>
#include <prsht.h>

#include "app_win32/apply_dialog_texts.h"

// A page of the property sheet. PropertySheetW makes the page's dialog from its template and hands
// the record, with the page object in lParam, to the dialog procedure in WM_INITDIALOG; the page
// object is then kept with the dialog's window (DWLP_USER) for the messages that follow. The tab
// shows the page's title in the chosen language, not the template's caption.
inline PROPSHEETPAGEW PropertyPageRecord(int templateId, DLGPROC procedure, void* page)
{
    PROPSHEETPAGEW record{};
    record.dwSize = sizeof record;
    record.dwFlags = PSP_USETITLE;
    record.pszTitle = PageTitle(templateId);
    record.hInstance = ::GetModuleHandleW(nullptr);
    record.pszTemplate = MAKEINTRESOURCEW(templateId);
    record.pfnDlgProc = procedure;
    record.lParam = reinterpret_cast<LPARAM>(page);
    return record;
}

// In WM_INITDIALOG: the page object its record brings, kept with the window from now on.
template <typename Page>
Page* AttachPage(HWND window, LPARAM initParam)
{
    auto* page = reinterpret_cast<Page*>(reinterpret_cast<PROPSHEETPAGEW*>(initParam)->lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    return page;
}

// The page object kept with a page's window; none before WM_INITDIALOG.
template <typename Page>
Page* AttachedPage(HWND window)
{
    return reinterpret_cast<Page*>(::GetWindowLongPtrW(window, DWLP_USER));
}
