#pragma once
#include <string>

#include "cli/progress_line.h"
#include "cli/terminal_update_view.h"

// The update page on a terminal: step texts and wait-dialog captions become lines, transfer
// progress is one live line, message boxes are printed (all but the success texts on stderr), the
// one question is asked on the terminal, and the replug dialog's prompts are printed while the
// run watches the unit (Ctrl-C, Esc or the end of input end that wait).
class TerminalView : public TerminalUpdateView {
public:
    // assumeYes answers the question without asking.
    explicit TerminalView(bool assumeYes = false);

    void Message(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void SetReplugPrompt(ReplugPrompt prompt) override;
    bool ReplugCancelled() override;

    // Prints a line of its own, ending a live progress line first.
    void PrintLine(const std::string& line, bool error = false);

private:
    void ShowStatus(const std::string& text, bool changed) override;
    void ShowWaitCaption(const std::string& caption, bool changed) override;
    void ShowProgress(int position, int total) override;
    void PrintLocked(const std::string& line, bool error);

    const bool m_assumeYes;
    ProgressLine m_progress;
};
