/*
 * Runs a modeless, topmost wait dialog whose bar a timer moves while a ModalHold keeps the owner
 * disabled. Show creates the window, and WM_INITDIALOG stores the object in DWLP_USER so that
 * OnInitDialog can set the caption, timer and bar range and grey the close box. Each WM_TIMER
 * takes the next position from m_swing. Only Close and the destructor set m_bOwnerClosing, which
 * WM_CLOSE needs before it releases the hold and destroys the window. WM_DESTROY then stops the
 * timer, releases any hold still taken and clears m_hWnd, so Show can run again.
 */
#include "app_win32/wait_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "app_win32/apply_dialog_texts.h"
#include "app_win32/resource.h"
#include "app_win32/window_thread_call.h"
#include "device/wide_text_win32.h"

namespace {
// Tells this dialog's timer apart in WM_TIMER; a tick with another id goes to default handling.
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
    // The spare width is halved: over 100..500 (400 wide), a 200-wide window gets left 100 + (400
    // - 200) / 2 = 200, and top is found the same way.
    const int left = outer.left + ((outer.right - outer.left) - width) / 2;
    const int top = outer.top + ((outer.bottom - outer.top) - height) / 2;
    ::SetWindowPos(window, nullptr, std::max(left, 0), std::max(top, 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWaitDlg::~CWaitDlg()
{
    if (m_hWnd != nullptr) {
        // Set before DestroyWindow so that the destruction counts as an owner close; WM_DESTROY
        // then releases the hold and clears m_hWnd.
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
    // The hold is taken only once the window exists, so a failed creation leaves the owner
    // enabled. m_hWnd was already set by OnInitDialog during CreateDialogParamW.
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
    // Before the window exists only m_caption changes, and OnInitDialog applies it later.
    if (m_hWnd != nullptr) {
        ::SetWindowTextW(m_hWnd, Widen(caption).c_str());
        FitCaption();
    }
}

void CWaitDlg::FitCaption()
{
    // The caption says what the program is doing ("…, please wait"); in a language whose words are
    // longer than the dialog's 175 units, the dialog widens (the bar with it) rather than cut it.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return;
    }
    const HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    const HDC dc = ::GetDC(m_hWnd);
    const HGDIOBJ old = ::SelectObject(dc, font);
    const std::wstring caption = Widen(m_caption);
    SIZE text{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    ::DeleteObject(font);
    // The icon, the greyed close box and the frame on both sides besides the words.
    const int chrome = ::GetSystemMetrics(SM_CXSMICON) + 2 * metrics.iCaptionWidth +
        4 * (::GetSystemMetrics(SM_CXFIXEDFRAME) + ::GetSystemMetrics(SM_CXEDGE));
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    // Pixels the window lacks. For example, text 300, chrome 60 and a window 320 wide give 40: the
    // window moves 20 left to stay centred, and both the window and the bar widen by 40.
    const int missing = text.cx + chrome - (window.right - window.left);
    if (missing <= 0) {
        return;
    }
    ::SetWindowPos(m_hWnd, nullptr, window.left - missing / 2, window.top, window.right - window.left + missing,
                   window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (const HWND bar = ::GetDlgItem(m_hWnd, IDC_WAIT_BAR)) {
        RECT shown;
        ::GetWindowRect(bar, &shown);
        ::SetWindowPos(bar, nullptr, 0, 0, shown.right - shown.left + missing, shown.bottom - shown.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    // Set here, inside CreateDialogParamW, so that FitCaption, SetCaption and SetBarPosition see
    // the window from this point on.
    m_hWnd = window;
    ApplyDialogTexts(window, IDD_WAIT);
    ::SetWindowTextW(window, Widen(m_caption).c_str());
    FitCaption();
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
            // Released before DestroyWindow, so WM_DESTROY finds m_hold null and does not release
            // it twice.
            if (self->m_hold != nullptr) {
                self->m_hold->Release();  // the owner enabled first, so that it gets the focus back
                self->m_hold = nullptr;
            }
            ::DestroyWindow(window);
        }
        return TRUE;
    case WM_DESTROY:
        ::KillTimer(window, kTimerId);
        // Reached with the hold still taken when the window is destroyed without an owner close,
        // for example together with its owner. Releasing it here keeps the hold count balanced.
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
