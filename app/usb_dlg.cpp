/*
 * Builds and drives the replug dialog: only the coloured prompt is laid out, while the OK button
 * and hint label exist but stay hidden. Start resets the cancel flag and shows the unplug prompt
 * without blocking, and SetPrompt switches the prompt's text and colour. The dialog ends either by
 * Esc, which marks it cancelled, or by CloseByOwner, which closes it as accepted.
 */
#include "app/usb_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/color_font_static.h"
#include "text/catalogue.h"

namespace {
const QColor kUnplugColour(0, 127, 0);
const QColor kPlugInColour(127, 0, 0);
constexpr int kWidth = 155;  // the dialog's 103 x 19 units
constexpr int kHeight = 31;
}  // namespace

CUSBDlg::CUSBDlg(QWidget* owner)
    : QDialog(owner),
      m_btnOK(new QPushButton(Text(TextId::OkCaption), this)),
      m_stcHint(new QLabel(Text(TextId::ReplugHint), this)),
      m_stcPrompt(new CColorFontStatic(this))
{
    // No caption and no close button: the dialog ends when the unit is back, or with Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setWindowModality(Qt::WindowModal);
    m_btnOK->setObjectName("ctl1");
    m_btnOK->setEnabled(false);
    m_btnOK->hide();
    m_stcHint->setObjectName("ctl1121");
    m_stcHint->hide();
    m_stcPrompt->setObjectName("ctl1134");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stcPrompt);
    setMinimumSize(kWidth, kHeight);
    SetPrompt(ReplugPrompt::Unplug);
}

void CUSBDlg::Start()
{
    m_bCancelled = false;
    SetPrompt(ReplugPrompt::Unplug);
    // open() shows the window-modal dialog and returns at once, so the caller goes on while the
    // prompt is up.
    open();
}

void CUSBDlg::SetPrompt(ReplugPrompt prompt)
{
    const bool unplug = prompt == ReplugPrompt::Unplug;
    m_stcPrompt->SetText(QString::fromUtf8(Text(unplug ? TextId::ReplugUnplug : TextId::ReplugPlugIn)))
        .SetTextColor(unplug ? kUnplugColour : kPlugInColour)
        .SetFontSize(kPromptPoints);
}

void CUSBDlg::CloseByOwner()
{
    if (isVisible()) {
        // Ending as accepted rather than through reject leaves m_bCancelled unset, so the run does
        // not take the owner's close for an Esc.
        done(QDialog::Accepted);
    }
}

void CUSBDlg::reject()
{
    // Set before the dialog closes, so a thread polling Cancelled sees the Esc however early it
    // looks.
    m_bCancelled = true;
    QDialog::reject();
}

void CUSBDlg::accept()
{
    // The hidden OK button never ends the dialog: it stays disabled.
    if (m_btnOK->isEnabled() && m_btnOK->text() == QString::fromUtf8(Text(TextId::OkCaption))) {
        QDialog::accept();
    }
}
