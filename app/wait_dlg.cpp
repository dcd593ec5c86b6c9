#include "app/wait_dlg.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kWidth = 262;  // the dialog's 175 x 40 units
constexpr int kHeight = 65;
// Besides its words, the title bar holds the window manager's buttons and margins.
constexpr int kTitleChrome = 120;
}  // namespace

CWaitDlg::CWaitDlg(QWidget* owner) : QDialog(owner), m_progress(new QProgressBar(this))
{
    setWindowTitle(Text(TextId::WaitCaption));
    // Always on top, and no close button where the window manager honours the hint.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // Modal to the window: while the unit is worked with, nothing in the window can be pressed.
    setWindowModality(Qt::WindowModal);
    m_progress->setObjectName("ctl1045");
    m_progress->setRange(0, WaitBarSwing::kBarMax);
    m_progress->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    setFixedSize(kWidth, kHeight);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CWaitDlg::OnTimer);
}

void CWaitDlg::showEvent(QShowEvent* event)
{
    m_swing.StartClimbing();
    m_bOwnerClosing = false;
    m_timer.start();
    QDialog::showEvent(event);
}

void CWaitDlg::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QDialog::hideEvent(event);
}

void CWaitDlg::CloseByOwner()
{
    m_bOwnerClosing = true;
    close();
}

void CWaitDlg::closeEvent(QCloseEvent* event)
{
    if (m_bOwnerClosing) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void CWaitDlg::changeEvent(QEvent* event)
{
    // The caption says what the program is doing; a longer one (another language, a run's own
    // words before "please wait") widens the dialog rather than being cut.
    if (event->type() == QEvent::WindowTitleChange) {
        const int needed = QFontMetrics(font()).horizontalAdvance(windowTitle()) + kTitleChrome;
        setFixedSize(std::max(kWidth, needed), kHeight);
    }
    QDialog::changeEvent(event);
}

void CWaitDlg::reject()
{
    // Esc does not end the wait; only the owner does.
    if (m_bOwnerClosing) {
        QDialog::reject();
    }
}

void CWaitDlg::SetBarPosition(int position)
{
    // Like the platform's bar, a position beyond the range shows as the nearest end.
    m_progress->setValue(std::clamp(position, 0, WaitBarSwing::kBarMax));
}

int CWaitDlg::BarPosition() const
{
    return m_progress->value();
}

void CWaitDlg::OnTimer()
{
    SetBarPosition(m_swing.Tick());
}
