#pragma once
#include <QDialog>

#include <atomic>

#include "update/update_view.h"

class CColorFontStatic;
class QLabel;
class QPushButton;

// The replug dialog: TextId::ReplugUnplug in green, then TextId::ReplugPlugIn in dark red, at 18 points, while the
// run watches the unit go and come back. Modal to the window; it has no caption and no close
// button. Esc ends it at any time: the run then gives up the replug.
class CUSBDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPromptPoints = 18;

    explicit CUSBDlg(QWidget* owner = nullptr);

    // Shown afresh: the unplug prompt, not cancelled.
    void Start();
    void SetPrompt(ReplugPrompt prompt);
    // The user pressed Esc; may be asked from any thread.
    bool Cancelled() const { return m_bCancelled; }
    void CloseByOwner();
    const CColorFontStatic& Prompt() const { return *m_stcPrompt; }

protected:
    void reject() override;
    void accept() override;

private:
    QPushButton* m_btnOK;
    QLabel* m_stcHint;
    CColorFontStatic* m_stcPrompt;
    std::atomic<bool> m_bCancelled{false};
};
