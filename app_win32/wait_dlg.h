#pragma once
#include <windows.h>

#include <string>

#include "text/catalogue.h"
#include "update/wait_bar_swing.h"

class ModalHold;

// The wait dialog (TextId::WaitCaption): an always-on-top window whose bar moves while the program works with the unit. It keeps
// the window it belongs to disabled while it shows and cannot be closed by the user (no Close in
// its system menu, Esc does nothing); its page ends it with WM_CLOSE. Modeless, on the window's
// thread: the page shows it without waiting for it.
// The bar fills in steps of 10 every 100 ms, stays full while the counter runs on to 130 and back
// to 100, empties again and starts over: one cycle of 26 ticks. The counter keeps its value
// between showings.
class CWaitDlg {
public:
    static constexpr UINT kTickMs = 100;

    CWaitDlg() = default;
    ~CWaitDlg();
    CWaitDlg(const CWaitDlg&) = delete;
    CWaitDlg& operator=(const CWaitDlg&) = delete;

    // Shown over `owner`, which `hold` keeps disabled meanwhile; nothing when it shows already.
    void Show(HWND owner, ModalHold& hold);
    bool Showing() const { return m_hWnd != nullptr; }
    HWND Window() const { return m_hWnd; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The page's end of it: WM_CLOSE to its window. Nothing when it does not show.
    void Close();

    // One tick of the moving bar (the timer's handler).
    void OnTimer();
    int BarPosition() const { return m_barPos; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND window);
    void SetBarPosition(int position);
    void FitCaption();

    HWND m_hWnd = nullptr;
    ModalHold* m_hold = nullptr;
    std::string m_caption = Text(TextId::WaitCaption);
    WaitBarSwing m_swing;
    bool m_bOwnerClosing = false;
    int m_barPos = 0;
};

// Places `window` in the middle of `over`.
void CenterOver(HWND window, HWND over);
