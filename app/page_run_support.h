#pragma once
#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "app/gui_thread_call.h"
#include "app/wait_dlg.h"

class CVekUtilitySheet;
class QWidget;

// What a maintenance page shows for its runs besides its own controls: message boxes, its wait
// dialog and the sheet's control lock. The page's view calls may come from a worker thread; each is
// carried out on the window's thread and returns when done. Once Shutdown has begun they return at
// once with neutral answers, so a run never waits on a window that is going away.
class PageRunSupport {
public:
    // Shows a message box and returns the answer (true for Yes; true for an OK box). Called on the
    // window's thread. Tests replace it so that no box ever waits for a click.
    using MessageBoxFn = std::function<bool(const QString& text, const QString& caption, bool yesNo)>;

    PageRunSupport(QWidget* page, CVekUtilitySheet* sheet);

    void SetMessageBoxFn(MessageBoxFn show) { m_showMessageBox = std::move(show); }
    const std::atomic<bool>& ClosingFlag() const { return m_closing; }
    CWaitDlg& WaitDialog() { return m_waitDlg; }
    // Stops serving the runs' view calls and closes the wait dialog.
    void Shutdown();

    template <typename Result, typename Call>
    Result OnGui(Result fallback, Call&& call)
    {
        return CallOnGuiThread(m_page, m_closing, std::move(fallback), std::forward<Call>(call));
    }
    template <typename Call>
    void OnGui(Call&& call)
    {
        CallOnGuiThread(m_page, m_closing, std::forward<Call>(call));
    }

    // The RunView part of the page's view.
    void Message(const std::string& text, const std::string& caption);
    bool AskYesNo(const std::string& text, const std::string& caption);
    void ShowWait();
    bool WaitShowing();
    std::string WaitCaption();
    void SetWaitCaption(const std::string& caption);
    void CloseWait();
    // The whole sheet's control lock: every page's action controls, the busy flag, the close box.
    void EnableSheet(bool enable);
    void EnableCloseBox();

private:
    bool ShowMessageBox(const QString& text, const QString& caption, bool yesNo);

    QWidget* m_page;
    CVekUtilitySheet* m_pSheet;
    std::atomic<bool> m_closing{false};
    MessageBoxFn m_showMessageBox;
    CWaitDlg m_waitDlg;
};
