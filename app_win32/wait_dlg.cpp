#include "app_win32/wait_dlg.h"

#include <commctrl.h>

#include <algorithm>

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/resource.h"
#include "app_win32/window_thread_call.h"
#include "device/wide_text_win32.h"

namespace {
constexpr UINT_PTR kTimerId = 1;
}  // namespace

void CenterOver(HWND window, HWND over)
{
    RECT outer;
    RECT inner;
    if (over == nullptr || !::GetWindowRect(over, &outer) || !::GetWindowRect(window, &inner)) {
        return;
    }
    const int width = inner.right - inner.left;
    const int height = inner.bottom - inner.top;
    const int left = outer.left + ((outer.right - outer.left) - width) / 2;
    const int top = outer.top + ((outer.bottom - outer.top) - height) / 2;
    ::SetWindowPos(window, nullptr, std::max(left, 0), std::max(top, 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWaitDlg::~CWaitDlg()
{
    if (m_hWnd != nullptr) {
        m_bOwnerClosing = true;
        ::DestroyWindow(m_hWnd);
    }
}

void CWaitDlg::Show(HWND owner, ModalHold& hold)
{
    if (m_hWnd != nullptr) {
        return;
    }
    m_caption = ::Text(TextId::WaitCaption);
    m_bOwnerClosing = false;
    const HWND window = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_WAIT), owner, DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        return;
    }
    m_hold = &hold;
    hold.Hold();
    CenterOver(window, owner);
    ::ShowWindow(window, SW_SHOW);
}

std::string CWaitDlg::Caption() const
{
    return m_caption;
}

void CWaitDlg::SetCaption(const std::string& caption)
{
    m_caption = caption;
    if (m_hWnd != nullptr) {
        ::SetWindowTextW(m_hWnd, Widen(caption).c_str());
    }
}

void CWaitDlg::Close()
{
    if (m_hWnd != nullptr) {
        m_bOwnerClosing = true;
        ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
}

void CWaitDlg::OnInitDialog(HWND window)
{
    m_hWnd = window;
    ApplyDialogTexts(window, IDD_WAIT);
    ::SetWindowTextW(window, Widen(m_caption).c_str());
    ::SetTimer(window, kTimerId, kTickMs, nullptr);
    ::SendDlgItemMessageW(window, IDC_WAIT_BAR, PBM_SETRANGE32, 0, WaitBarSwing::kBarMax);
    m_swing.StartClimbing();
    ::EnableMenuItem(::GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CWaitDlg::SetBarPosition(int position)
{
    // Like the platform's bar, a position beyond the range shows as the nearest end.
    m_barPos = std::clamp(position, 0, WaitBarSwing::kBarMax);
    if (m_hWnd != nullptr) {
        ::SendDlgItemMessageW(m_hWnd, IDC_WAIT_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

void CWaitDlg::OnTimer()
{
    SetBarPosition(m_swing.Tick());
}

INT_PTR CALLBACK CWaitDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CWaitDlg*>(lParam)->OnInitDialog(window);
        return FALSE;  // the owner keeps the keyboard
    }
    auto* self = reinterpret_cast<CWaitDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    switch (message) {
    case WM_TIMER:
        if (wParam == kTimerId) {
            self->OnTimer();
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        return TRUE;  // Esc and Enter do not end the wait
    case WM_CLOSE:
        // Only the page ends the wait; a close from the user is ignored.
        if (self->m_bOwnerClosing) {
            if (self->m_hold != nullptr) {
                self->m_hold->Release();  // the owner enabled first, so that it gets the focus back
                self->m_hold = nullptr;
            }
            ::DestroyWindow(window);
        }
        return TRUE;
    case WM_DESTROY:
        ::KillTimer(window, kTimerId);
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
