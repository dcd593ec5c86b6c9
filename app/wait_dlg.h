#pragma once
#include <QDialog>
#include <QTimer>

#include "text/catalogue.h"
#include "update/wait_bar_swing.h"

class QProgressBar;

// The wait dialog (TextId::WaitCaption): an always-on-top window whose bar moves while the program works with the unit. It is
// modal to the window and cannot be closed by the user; its owner shows it without waiting for it
// and closes it with CloseByOwner.
// Its bar moves every 100 ms as WaitBarSwing says.
class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;

    explicit CWaitDlg(QWidget* owner = nullptr);

    void CloseByOwner();
    // One tick of the moving bar (the timer's handler).
    void OnTimer();
    int BarPosition() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    void SetBarPosition(int position);

    QProgressBar* m_progress;
    QTimer m_timer;
    WaitBarSwing m_swing;
    bool m_bOwnerClosing = false;
};
