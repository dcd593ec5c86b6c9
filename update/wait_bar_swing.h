#pragma once
#include <algorithm>

// The moving bar of the wait dialog ("請稍候") in both desktop programs: a counter climbs in steps
// of 10 to 130 and falls back to 0, one step per tick, and the bar (0 to 100) shows it, full while
// the counter is above 100: one cycle of 26 ticks. The counter keeps its value between showings of
// the dialog; each showing starts climbing.
class WaitBarSwing {
public:
    static constexpr int kBarMax = 100;

    void StartClimbing() { m_rising = true; }

    // The bar's position for this tick; the counter then moves on.
    int Tick()
    {
        const int shown = std::clamp(m_counter, 0, kBarMax);
        if (m_counter == kTurnAround) {
            m_rising = false;
        } else if (m_counter == 0) {
            m_rising = true;
        }
        m_counter += m_rising ? kStep : -kStep;
        return shown;
    }

private:
    static constexpr int kTurnAround = 130;
    static constexpr int kStep = 10;

    int m_counter = 0;
    bool m_rising = true;
};
