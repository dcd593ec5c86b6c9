/*
 * Builds the voice upload tab's buttons, labels and two percent bars, connects the buttons to
 * m_page, and serves the VoiceUploadView calls that m_page's runs make. Each view call finds its
 * control by VoiceCtl in m_controls and does its work in a lambda handed to m_runs.OnGui. Order
 * matters: m_runs and m_page exist before BuildControls, and the buttons are connected only once
 * they exist.
 */
#include "app/wav_upload_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/choose_folder.h"
#include "app/upload_db_dlg.h"
#include "text/catalogue.h"

namespace {

constexpr int kPercentMax = 100;

// Both bars share this setup: 0 to 100 percent, starting empty, with no percentage text drawn.
QProgressBar* PercentBar(QWidget* parent, const char* name)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, kPercentMax);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

// m_runs is built before m_page, as declared, and m_page gets this object as its view; the
// controls it reaches do not exist until BuildControls below.
CWavUploadDlg::CWavUploadDlg(CVekUtilitySheet* sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                             WavUploadPage::PortFn port, QWidget* parent)
    : QWidget(parent), m_runs(this, sheet), m_page(*this, link, state, worker, std::move(port))
{
    setObjectName("wavUploadPage");
    BuildControls();
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { m_page.OnBnClickedBrowse(); });
    connect(m_btnUpload, &QPushButton::clicked, this, [this] { m_page.OnBnClickedUpload(); });
    connect(m_btnFormat, &QPushButton::clicked, this, [this] { m_page.OnBnClickedFormat(); });
}

CWavUploadDlg::~CWavUploadDlg()
{
    // In the destructor body every member is still alive, so the runs stop being served before
    // m_page is destroyed and before QWidget deletes the child controls.
    Shutdown();
}

void CWavUploadDlg::Shutdown()
{
    m_runs.Shutdown();
}

void CWavUploadDlg::BuildControls()
{
    // ::Text is the catalogue's function; the unqualified name would find this class's own
    // Text(VoiceCtl).
    m_btnBrowse = new QPushButton(::Text(TextId::BrowseCaption), this);
    m_btnBrowse->setObjectName("ctl1060");
    m_btnUpload = new QPushButton(::Text(TextId::VoiceUploadCaption), this);
    m_btnUpload->setObjectName("ctl1061");
    m_btnFormat = new QPushButton(::Text(TextId::FormatCaption), this);
    m_btnFormat->setObjectName("ctl1036");
    m_stcStatus = new QLabel(this);
    m_stcStatus->setObjectName("ctl1034");
    m_fileProgress = PercentBar(this, "ctl1051");
    m_filesProgress = PercentBar(this, "ctl1046");
    m_stcCount = new QLabel(this);
    m_stcCount->setObjectName("ctl1062");
    m_stcSpare = new QLabel(this);
    m_stcSpare->setObjectName("ctl1057");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnBrowse);
    buttons->addWidget(m_btnUpload);
    buttons->addStretch(1);
    buttons->addWidget(m_btnFormat);
    auto* files = new QHBoxLayout;
    files->addWidget(m_filesProgress, 1);
    files->addWidget(m_stcCount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_stcStatus);
    layout->addWidget(m_fileProgress);
    layout->addLayout(files);
    layout->addWidget(m_stcSpare);
    layout->addStretch(1);

    // Filled only after every widget exists; Control returns nullptr for an id not listed here.
    m_controls = {
        {VoiceCtl::Status, m_stcStatus},
        {VoiceCtl::Format, m_btnFormat},
        {VoiceCtl::FilesProgress, m_filesProgress},
        {VoiceCtl::FileProgress, m_fileProgress},
        {VoiceCtl::Spare, m_stcSpare},
        {VoiceCtl::Browse, m_btnBrowse},
        {VoiceCtl::Upload, m_btnUpload},
        {VoiceCtl::Count, m_stcCount},
    };
}

QWidget* CWavUploadDlg::Control(VoiceCtl id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

std::string CWavUploadDlg::ApplicationTitle()
{
    return CUploadDBDlg::kApplicationTitle;
}

void CWavUploadDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show caused by the program, such as switching to this tab, reaches the page; one from
    // the window system, such as restoring the window, does not.
    if (!event->spontaneous()) {
        m_page.OnShowWindow(true);
    }
}

void CWavUploadDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Likewise for hiding, and not while m_runs reports closing, so closing the window does not
    // reach the page as a hide.
    if (!event->spontaneous() && !m_runs.ClosingFlag()) {
        m_page.OnShowWindow(false);
    }
}

void CWavUploadDlg::SetText(VoiceCtl id, const std::string& text)
{
    m_runs.OnGui([&] {
        const QString value = QString::fromStdString(text);
        QWidget* control = Control(id);
        // Only labels and buttons take text; for a bar or an unknown id nothing changes.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(value);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            button->setText(value);
        }
    });
}

std::string CWavUploadDlg::Text(VoiceCtl id)
{
    return m_runs.OnGui(std::string(), [&] {
        QWidget* control = Control(id);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            return label->text().toStdString();
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            return button->text().toStdString();
        }
        return std::string();
    });
}

void CWavUploadDlg::Enable(VoiceCtl id, bool enable)
{
    m_runs.OnGui([&] {
        if (QWidget* control = Control(id)) {
            control->setEnabled(enable);
        }
    });
}

void CWavUploadDlg::SetProgress(VoiceCtl bar, int percent)
{
    m_runs.OnGui([&] {
        if (auto* progress = qobject_cast<QProgressBar*>(Control(bar))) {
            // Out-of-range values show as the nearest end: 130 shows 100, -5 shows 0.
            progress->setValue(std::clamp(percent, 0, kPercentMax));
        }
    });
}

std::filesystem::path CWavUploadDlg::ChooseFolder(const std::string& title)
{
    // ::ChooseFolder names the free folder chooser; unqualified, the name would call this member
    // again.
    return m_runs.OnGui(std::filesystem::path(), [&] { return ::ChooseFolder(this, QString::fromStdString(title)); });
}
