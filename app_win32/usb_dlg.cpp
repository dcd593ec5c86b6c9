#include "app_win32/usb_dlg.h"

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/resource.h"
#include "app_win32/wait_dlg.h"
#include "app_win32/window_thread_call.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"

namespace {

void FlashUntilForeground(HWND window)
{
    if (window == nullptr) {
        return;
    }
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);
}
}  // namespace

CUSBDlg::~CUSBDlg()
{
    if (m_hWnd != nullptr) {
        ::DestroyWindow(m_hWnd);
    }
}

void CUSBDlg::Show(HWND owner, ModalHold& hold)
{
    m_bCancelled = false;
    if (m_hWnd != nullptr) {
        SetPrompt(ReplugPrompt::Unplug);
        return;
    }
    const HWND window = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_USB), owner, DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        return;
    }
    m_hold = &hold;
    hold.Hold();
    CenterOver(window, owner);
    // The user is often in the browser while the transfer runs: the prompt comes up above every
    // window, and the window flashes in the taskbar until it is brought forward, since Windows
    // does not hand the foreground to a program the user is not working with.
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::ShowWindow(window, SW_SHOW);
    FlashUntilForeground(owner);
    // The keyboard goes to the dialog, so that Esc reaches it.
    ::SetForegroundWindow(window);
    ::SetFocus(window);
}

void CUSBDlg::SetPrompt(ReplugPrompt prompt)
{
    const bool unplug = prompt == ReplugPrompt::Unplug;
    m_stcPrompt.SetText(Widen(Text(unplug ? TextId::ReplugUnplug : TextId::ReplugPlugIn)))
        .SetTextColor(unplug ? kUnplugColour : kPlugInColour)
        .SetFontSize(kPromptPoints);
    FitPrompt();
}

void CUSBDlg::FitPrompt()
{
    // The 18-point prompt fills the dialog's 103 units with the usual dialog font; a font whose
    // Chinese is wider for its size would cut the prompt off, so the dialog grows to hold it.
    const HWND prompt = m_stcPrompt.Window();
    if (m_hWnd == nullptr || prompt == nullptr) {
        return;
    }
    RECT shown;
    ::GetClientRect(prompt, &shown);
    const int missing = m_stcPrompt.TextExtent().cx - shown.right;
    if (missing <= 0) {
        return;
    }
    RECT control;
    ::GetWindowRect(prompt, &control);
    ::SetWindowPos(prompt, nullptr, 0, 0, control.right - control.left + missing, control.bottom - control.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT dialog;
    ::GetWindowRect(m_hWnd, &dialog);
    ::SetWindowPos(m_hWnd, nullptr, dialog.left - missing / 2, dialog.top, dialog.right - dialog.left + missing,
                   dialog.bottom - dialog.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CUSBDlg::Close()
{
    if (m_hWnd != nullptr) {
        End();
    }
}

void CUSBDlg::End()
{
    if (m_hold != nullptr) {
        m_hold->Release();  // the owner enabled first, so that it gets the focus back
        m_hold = nullptr;
    }
    ::DestroyWindow(m_hWnd);
}

void CUSBDlg::OnInitDialog(HWND window)
{
    m_hWnd = window;
    ApplyDialogTexts(window, IDD_USB);
    ::EnableMenuItem(::GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ::EnableWindow(::GetDlgItem(window, IDOK), FALSE);
    m_stcPrompt.SubclassDlgItem(IDC_REPLUG_PROMPT, window);
    SetPrompt(ReplugPrompt::Unplug);
}

INT_PTR CALLBACK CUSBDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CUSBDlg*>(lParam)->OnInitDialog(window);
        return TRUE;
    }
    auto* self = reinterpret_cast<CUSBDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            // Esc: the user gives up waiting for the unit.
            self->m_bCancelled = true;
            self->End();
        } else if (LOWORD(wParam) == IDOK) {
            // The hidden OK button stays disabled: it never ends the dialog in practice.
            if (::IsWindowEnabled(::GetDlgItem(window, IDOK))) {
                self->End();
            }
        }
        return TRUE;
    case WM_DESTROY:
        if (self->m_hold != nullptr) {
            self->m_hold->Release();
            self->m_hold = nullptr;
        }
        self->m_hWnd = nullptr;
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}
