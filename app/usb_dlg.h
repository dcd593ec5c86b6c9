#pragma once
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>

class CColorFontStatic;
class QLabel;
class QPushButton;

// The replug dialog's periods.
struct ReplugTiming {
    std::chrono::milliseconds poll{500};  // presence is looked at this often
    std::chrono::milliseconds pauseAfterGone{1000};
    std::chrono::milliseconds pauseBeforeStop{500};  // the unit is back: two pauses, then the end
    std::chrono::milliseconds pauseAfterStop{500};
};

// Guides the user through replugging the unit after a failed transfer: "請拔除USB線" in green
// until the unit's port has gone, then "請插入USB線" in dark red until it is back. Ends by itself
// (Accepted) a second after the unit returned, which gives its port time to settle before it is
// opened again; Esc ends it (Rejected) at any time before that.
class CUSBDlg : public QDialog {
    Q_OBJECT
public:
    // Whether the unit's USB serial port is present.
    using PresenceFn = std::function<bool()>;

    using Timing = ReplugTiming;

    static constexpr const char* kUnplugPrompt = "請拔除USB線";
    static constexpr const char* kPlugInPrompt = "請插入USB線";
    static constexpr int kPromptPoints = 18;

    explicit CUSBDlg(QWidget* owner = nullptr, PresenceFn present = {}, Timing timing = Timing());

    // One look at the unit's presence (the timer's handler).
    void OnTimer();
    const CColorFontStatic& Prompt() const { return *m_stcPrompt; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void accept() override;

private:
    void ShowPrompt(const char* text, const QColor& colour);
    void ResumePolling();
    void FinishReturned();

    PresenceFn m_present;
    Timing m_timing;
    QTimer m_timer;
    QPushButton* m_btnOK;
    QLabel* m_stcHint;
    CColorFontStatic* m_stcPrompt;
    bool m_bWaitPlug = false;
    bool m_bPromptPending = false;
    bool m_bPausing = false;
    bool m_bEnding = false;
};
