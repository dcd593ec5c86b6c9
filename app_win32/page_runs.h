#pragma once
#include <string>
#include <utility>

#include "app_win32/wait_dlg.h"
#include "app_win32/window_text.h"
#include "app_win32/window_thread_call.h"
#include "device/wide_text_win32.h"

class CVekUtilitySheet;

// What a page shows for its runs besides its own controls: message boxes, its wait dialog and the
// close box. Calls may come from a worker; each is carried out on the window's thread and has been
// carried out when it returns (WindowThreadCalls).
class PageRuns {
public:
    explicit PageRuns(CVekUtilitySheet& sheet);

    template <typename Result, typename Call>
    Result Run(Result fallback, Call&& call)
    {
        return m_calls.Run(std::move(fallback), std::forward<Call>(call));
    }
    template <typename Call>
    void Run(Call&& call)
    {
        m_calls.Run(std::forward<Call>(call));
    }

    // A control's text and state, for view calls from any thread. `find` gives the control on the
    // window's thread, or nothing once the page's window is gone; then nothing happens.
    template <typename Find>
    void SetControlText(Find&& find, const std::string& text)
    {
        Run([&] {
            if (const HWND control = find()) {
                ::SetWindowTextW(control, Widen(text).c_str());
            }
        });
    }
    template <typename Find>
    std::wstring ControlText(Find&& find)
    {
        return Run(std::wstring(), [&] {
            const HWND control = find();
            return control != nullptr ? WindowTextOf(control) : std::wstring();
        });
    }
    template <typename Find>
    void EnableControl(Find&& find, bool enable)
    {
        Run([&] {
            if (const HWND control = find()) {
                ::EnableWindow(control, enable ? TRUE : FALSE);
            }
        });
    }

    void Message(const std::string& text, const std::string& caption);
    bool AskYesNo(const std::string& text, const std::string& caption);
    void ShowWait();
    bool WaitShowing();
    std::string WaitCaption();
    void SetWaitCaption(const std::string& caption);
    void CloseWait();
    void EnableCloseBox();
    std::string ApplicationTitle();

    CWaitDlg& WaitDialog() { return m_waitDlg; }
    CVekUtilitySheet& Sheet() { return m_sheet; }

private:
    CVekUtilitySheet& m_sheet;
    WindowThreadCalls& m_calls;
    CWaitDlg m_waitDlg;
};
