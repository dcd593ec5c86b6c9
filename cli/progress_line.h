#pragma once
#include <cstdint>
#include <cstdio>

// Transfer progress on stdout in the sheet's "%.1f KB / %.1f KB" text: one line rewritten in
// place on a terminal, a line at every tenth of the file otherwise (logs stay short).
class ProgressLine {
public:
    ProgressLine();
    void Update(std::int64_t done, std::int64_t total);
    // Ends a line rewritten in place so that the next output starts on a fresh line.
    void Finish();

private:
    const bool m_tty;
    bool m_open = false;
    int m_lastTenth = -1;
    std::int64_t m_lastTotal = -1;
};
