#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "update/update_view.h"

// The update page on a terminal: step texts and wait-dialog captions become status lines,
// transfer progress is one live line, message boxes are printed (errors on stderr), and the
// replug dialog waits for the unit to leave and come back.
class TerminalView : public UpdateView {
public:
    struct Options {
        bool replug = true;  // false: a failed transfer ends the run at once
        bool assumeYes = false;  // answers the one Yes/No question
        bool rescanAfterReplug = false;  // the port was found by discovery: look again when it is back
    };

    explicit TerminalView(Options options);

    void SetText(Ctl id, const std::string& text) override;
    std::string Text(Ctl id) override;
    void Enable(Ctl id, bool enable) override;
    void SetChecked(Ctl id, bool checked) override;
    bool Checked(Ctl id) override;
    void SetProgress(int position) override;
    void SetProgressRange(int total) override;
    void Focus(Ctl) override {}
    void SetPorts(const std::vector<std::string>& names) override;
    std::vector<std::string> Ports() override;
    void SelectPort(int index) override;
    int SelectedPort() override;
    void Message(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ShowWait() override;
    bool WaitShowing() override;
    std::string WaitCaption() override;
    void SetWaitCaption(const std::string& caption) override;
    void CloseWait() override;
    bool RunReplug() override;
    void EnableSheet(bool) override {}
    void EnableCloseBox() override {}
    std::string ApplicationTitle() override { return "vekutil"; }

    // Every message shown, in order (for the exit decision and tests).
    std::vector<std::string> Messages();

    // From the signal handler: ends a replug wait like Esc does; outside that wait the signal
    // ends the program as usual.
    static void HandleInterrupt(int signal);

private:
    void PrintLine(const std::string& line, bool error = false);

    Options m_options;
    std::mutex m_mutex;
    std::map<Ctl, std::string> m_texts;
    std::map<Ctl, bool> m_checked;
    std::vector<std::string> m_ports;
    int m_selected = -1;
    bool m_waitShowing = false;
    std::string m_waitCaption;
    ProgressLine m_progress;
    int m_progressTotal = 0;
    std::vector<std::string> m_messages;
};
