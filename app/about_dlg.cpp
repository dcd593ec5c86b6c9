#include "app/about_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_version.h"

namespace {
// The line sits at 19, 12 of the page's 235 x 87 units; a longer line makes the page wider.
constexpr int kLeft = 28;
constexpr int kTop = 20;
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QWidget(parent), m_stcVersion(new QLabel(this))
{
    m_stcVersion->setObjectName("ctl1118");
    m_stcVersion->setText(QString::fromStdString(AboutText(AppFileVersion())));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLeft, kTop, kLeft, kTop);
    layout->addWidget(m_stcVersion);
    layout->addStretch(1);
}

QString CAboutDlg::VersionText() const
{
    return m_stcVersion->text();
}
