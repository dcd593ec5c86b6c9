#include "app/usb_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/color_font_static.h"
#include "device/port_discovery.h"

namespace {
const QColor kUnplugColour(0, 127, 0);
const QColor kPlugInColour(127, 0, 0);
constexpr int kWidth = 155;  // the dialog's 103 x 19 units
constexpr int kHeight = 31;
}  // namespace

CUSBDlg::CUSBDlg(QWidget* owner, PresenceFn present, Timing timing)
    : QDialog(owner),
      m_present(present ? std::move(present) : PresenceFn([] { return IsUsbSerialPresent(); })),
      m_timing(timing),
      m_btnOK(new QPushButton("OK", this)),
      m_stcHint(new QLabel("請拔除USB線後在接上USB線", this)),
      m_stcPrompt(new CColorFontStatic(this))
{
    // No caption and no close button: the dialog ends by itself or with Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);
    m_btnOK->setObjectName("ctl1");
    m_btnOK->setEnabled(false);
    m_btnOK->hide();
    m_stcHint->setObjectName("ctl1121");
    m_stcHint->hide();
    m_stcPrompt->setObjectName("ctl1134");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stcPrompt);
    setMinimumSize(kWidth, kHeight);
    ShowPrompt(kUnplugPrompt, kUnplugColour);
    m_timer.setInterval(m_timing.poll);
    connect(&m_timer, &QTimer::timeout, this, &CUSBDlg::OnTimer);
}

void CUSBDlg::ShowPrompt(const char* text, const QColor& colour)
{
    m_stcPrompt->SetText(QString::fromUtf8(text)).SetTextColor(colour).SetFontSize(kPromptPoints);
}

void CUSBDlg::showEvent(QShowEvent* event)
{
    m_bWaitPlug = false;
    m_bPausing = false;
    m_bEnding = false;
    ShowPrompt(kUnplugPrompt, kUnplugColour);
    m_bPromptPending = true;
    m_timer.start();
    QDialog::showEvent(event);
}

void CUSBDlg::OnTimer()
{
    if (m_bPausing || m_bEnding) {
        return;
    }
    if (!m_bWaitPlug) {
        if (!m_present()) {
            // Gone. The pause keeps this window usable (Esc still works) instead of freezing it;
            // the next look follows right after it.
            m_bWaitPlug = true;
            m_bPausing = true;
            m_timer.stop();
            QTimer::singleShot(m_timing.pauseAfterGone, this, &CUSBDlg::ResumePolling);
        }
        return;
    }
    if (m_bPromptPending) {
        ShowPrompt(kPlugInPrompt, kPlugInColour);
        m_bPromptPending = false;
    }
    if (m_present()) {
        m_bEnding = true;
        m_timer.stop();
        QTimer::singleShot(m_timing.pauseBeforeStop + m_timing.pauseAfterStop, this, &CUSBDlg::FinishReturned);
    }
}

void CUSBDlg::ResumePolling()
{
    m_bPausing = false;
    if (!isVisible()) {
        return;
    }
    m_timer.start();
    OnTimer();
}

void CUSBDlg::FinishReturned()
{
    if (isVisible()) {
        done(QDialog::Accepted);
    }
}

void CUSBDlg::reject()
{
    // Once the unit is back the dialog is already on its way to a successful end.
    if (m_bEnding) {
        return;
    }
    m_timer.stop();
    QDialog::reject();
}

void CUSBDlg::accept()
{
    // The hidden OK button never ends the dialog: it stays disabled.
    if (m_btnOK->isEnabled() && m_btnOK->text() == "OK") {
        QDialog::accept();
    }
}
