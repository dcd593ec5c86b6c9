#pragma once
#include <atomic>
#include <cstdio>
#include <string>

#include "text/catalogue.h"

// What every maintenance run shows on a terminal besides its page: message boxes become lines (on
// stderr unless they report success), the one question is asked on the terminal unless the user
// answered it beforehand (--yes), and the wait dialog is a "請稍候" line. The page's part is the
// view's (View: DeviceParamsView or VoiceUploadView), and so is where lines go.
template <typename View>
class TerminalRunView : public View {
public:
    explicit TerminalRunView(bool assumeYes) : m_assumeYes(assumeYes) {}

    void Message(const std::string& text, const std::string&) override { PrintLine(text, !IsSuccess(text)); }
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        PrintLine(text + (m_assumeYes ? " [y]" : " [y/N]"), false);
        if (m_assumeYes) {
            return true;
        }
        char answer[16] = {};
        if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
            return false;
        }
        return answer[0] == 'y' || answer[0] == 'Y';
    }
    void ShowWait() override
    {
        if (!m_waitShowing.exchange(true)) {
            PrintLine(Text(TextId::WaitCaption), false);
        }
    }
    bool WaitShowing() override { return m_waitShowing; }
    std::string WaitCaption() override { return Text(TextId::WaitCaption); }
    void SetWaitCaption(const std::string&) override {}
    void CloseWait() override { m_waitShowing = false; }
    void EnableSheet(bool) override {}
    void EnableCloseBox() override {}
    std::string ApplicationTitle() override { return "vekutil"; }

protected:
    // Prints a line of its own (errors on stderr).
    virtual void PrintLine(const std::string& line, bool error) = 0;

private:
    static bool IsSuccess(const std::string& text)
    {
        return text == Text(TextId::ParamsSet) || text == Text(TextId::VoiceDone) || text == Text(TextId::FormatDone);
    }

    const bool m_assumeYes;
    std::atomic<bool> m_waitShowing{false};
};
