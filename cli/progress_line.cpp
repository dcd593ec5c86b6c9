/*
 * Prints transfer progress. On a terminal it is one line rewritten after a carriage return; off a
 * terminal a line appears only when the tenth or the total changes.
 */
#include "cli/progress_line.h"

#include "cli/console.h"
#include "update/transfer_progress_text.h"

ProgressLine::ProgressLine() : m_tty(StdoutIsTerminal()) {}

void ProgressLine::Update(std::int64_t done, std::int64_t total)
{
    const std::string text = FormatTransferProgress(done, total);
    if (m_tty) {
        // The trailing spaces cover the end of a longer earlier text.
        std::printf("\r%s   ", text.c_str());
        m_open = true;
    } else {
        // A total of zero or less counts as tenth 10. For example, 512 of 2048 bytes is tenth 2.
        const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 10;
        if (tenth == m_lastTenth && total == m_lastTotal) {
            return;
        }
        m_lastTenth = tenth;
        m_lastTotal = total;
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
}

void ProgressLine::Finish()
{
    if (m_open) {
        std::printf("\n");
        std::fflush(stdout);
        m_open = false;
    }
}
