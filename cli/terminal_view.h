#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "update/update_view.h"

// The update page on a terminal: step texts and wait-dialog captions become lines, transfer
// progress is one live line, message boxes are printed (all but the success texts on stderr), the
// one question is asked on the terminal, and the replug dialog's prompts are printed while the
// run watches the unit (Ctrl-C, Esc or the end of input end that wait).
class TerminalView : public UpdateView {
public:
    // assumeYes answers the question without asking.
    explicit TerminalView(bool assumeYes = false);

    void SetText(Ctl id, const std::string& text) override;
    std::string Text(Ctl id) override;
    void Enable(Ctl, bool) override {}
    void SetChecked(Ctl, bool) override {}
    bool Checked(Ctl) override { return false; }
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
    void ShowReplug() override {}
    void SetReplugPrompt(ReplugPrompt prompt) override;
    bool ReplugCancelled() override;
    void CloseReplug() override {}
    void EnableSheet(bool) override {}
    void EnableCloseBox() override {}
    std::string ApplicationTitle() override { return "vekutil"; }

    // Prints a line of its own, ending a live progress line first.
    void PrintLine(const std::string& line, bool error = false);

private:
    void PrintLocked(const std::string& line, bool error);

    const bool m_assumeYes;
    std::mutex m_mutex;
    std::map<Ctl, std::string> m_texts;
    std::vector<std::string> m_ports;
    int m_selected = -1;
    bool m_waitShowing = false;
    std::string m_waitCaption;
    ProgressLine m_progress;
    int m_progressTotal = 0;
};
