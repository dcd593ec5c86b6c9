#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "cli/progress_line.h"
#include "cli/update_run_lines.h"

// An update run of one unit on the terminal: step lines and the replug prompts on stdout,
// transfer progress as one live line, messages on stderr (the success texts on stdout), and the
// one question asked on the terminal. The replug wait ends on Ctrl-C, Esc or the end of input.
class TerminalView : public UpdateRunLines {
public:
    // assumeYes answers the question without asking.
    explicit TerminalView(UpdateRunKind kind, bool assumeYes = false);

    bool UserEndedWait() override;
    // Prints a line of its own, ending a live progress line first.
    void PrintLine(const std::string& line, bool error = false);

private:
    void Step(const std::string& text) override { PrintLine(text); }
    void Message(const std::string& text, bool error) override { PrintLine(text, error); }
    void Progress(std::int64_t done, std::int64_t total) override;
    void Prompt(const std::string& text) override { PrintLine(text); }
    bool Answer(const std::string& question) override;
    void PrintLocked(const std::string& line, bool error);

    const bool m_assumeYes;
    std::mutex m_mutex;  // the run and the link's transfer callback both print
    ProgressLine m_progress;
};
