#pragma once
#include <string>

// What every run needs of the window around it, whichever page it belongs to: message boxes, the
// page's wait dialog, and the sheet's control lock. Every call is synchronous: when it returns the
// change is made (a message box has been dismissed), whichever thread made the call. Texts are
// UTF-8.
class RunView {
public:
    virtual ~RunView() = default;

    // Message boxes with an OK button, or Yes/No for a question.
    virtual void Message(const std::string& text, const std::string& caption) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

    // The page's wait dialog, modal to the window: shown if not showing yet; its caption; closed
    // (no effect when not showing).
    virtual void ShowWait() = 0;
    virtual bool WaitShowing() = 0;
    virtual std::string WaitCaption() = 0;
    virtual void SetWaitCaption(const std::string& caption) = 0;
    virtual void CloseWait() = 0;

    // The sheet's control lock as this page takes part in it: the other pages' action controls
    // and the close box.
    virtual void EnableSheet(bool enable) = 0;
    virtual void EnableCloseBox() = 0;
    // Caption of application message boxes.
    virtual std::string ApplicationTitle() = 0;
};
