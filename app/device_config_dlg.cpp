/*
 * Builds the device parameter page as a grid of read-only fields plus Query and Set buttons, and
 * serves as the view of its DeviceConfigPage. The buttons go to the page's handlers; the page's
 * runs may call this view from a worker thread, so each view call passes through
 * PageRunSupport::OnGui and touches controls only on the window's thread. Showing and hiding tell
 * the page through OnShowWindow, and Shutdown, also run by the destructor, makes later view calls
 * return their fallbacks.
 */
#include "app/device_config_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/config_setting_dlg.h"
#include "app/upload_db_dlg.h"
#include "app/vek_utility_sheet.h"
#include "text/catalogue.h"
#include "maintenance/param_texts.h"

namespace {
// The fifteen fields in two columns.
constexpr int kFieldRows = 8;
}  // namespace

// m_runs is built before m_page, as declared, so the page has its run support before it first uses
// this view.
CDeviceConfigDlg::CDeviceConfigDlg(CVekUtilitySheet* sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                                   DeviceConfigPage::PortFn port, QWidget* parent)
    : QWidget(parent), m_pSheet(sheet), m_runs(this, sheet), m_page(*this, link, state, worker, std::move(port))
{
    setObjectName("deviceConfigPage");
    BuildControls();
    connect(m_btnSet, &QPushButton::clicked, this, [this] { m_page.OnBnClickedSet(); });
    connect(m_btnQuery, &QPushButton::clicked, this, [this] { m_page.OnBnClickedQuery(); });
}

CDeviceConfigDlg::~CDeviceConfigDlg()
{
    // Runs before any member is destroyed, so the page's runs get fallbacks instead of reaching
    // controls that are going away.
    Shutdown();
}

void CDeviceConfigDlg::Shutdown()
{
    m_runs.Shutdown();
}

void CDeviceConfigDlg::BuildControls()
{
    auto* grid = new QGridLayout;
    int index = 0;
    for (const ParamsField& field : kParamsFields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString("ctl%1").arg(static_cast<int>(field.id)));
        edit->setReadOnly(true);
        // Fields fill column pairs downward: with eight rows, index 9 lands in row 1, its label in
        // column 2 and its field in column 3.
        const int row = index % kFieldRows;
        const int column = index / kFieldRows * 2;
        grid->addWidget(new QLabel(::Text(field.label), this), row, column);
        grid->addWidget(edit, row, column + 1);
        m_controls[field.id] = edit;
        ++index;
    }
    m_btnSet = new QPushButton(::Text(TextId::SetCaption), this);
    m_btnSet->setObjectName("ctl1027");
    m_btnQuery = new QPushButton(::Text(TextId::QueryCaption), this);
    m_btnQuery->setObjectName("ctl1010");
    // The note that the unit needs restarting stays hidden, as it always has.
    m_stcNote = new QLabel(::Text(TextId::RestartNote), this);
    m_stcNote->setObjectName("ctl1058");
    m_stcNote->hide();
    // The buttons share the map, so SetText, Text and Enable reach them by id as well.
    m_controls[ParamsCtl::Set] = m_btnSet;
    m_controls[ParamsCtl::Query] = m_btnQuery;

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnQuery);
    buttons->addWidget(m_btnSet);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_stcNote);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

QWidget* CDeviceConfigDlg::Control(ParamsCtl id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

std::string CDeviceConfigDlg::ApplicationTitle()
{
    return CUploadDBDlg::kApplicationTitle;
}

void CDeviceConfigDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows made by the program count, not those the window system sends, such as on
    // restoring a minimised window.
    if (!event->spontaneous()) {
        m_page.OnShowWindow(true);
    }
}

void CDeviceConfigDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hides during shutdown do not reach the page, whose runs are being ended.
    if (!event->spontaneous() && !m_runs.ClosingFlag()) {
        m_page.OnShowWindow(false);
    }
}

void CDeviceConfigDlg::SetText(ParamsCtl id, const std::string& text)
{
    m_runs.OnGui([&] {
        const QString value = QString::fromStdString(text);
        QWidget* control = Control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(value);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            button->setText(value);
        }
    });
}

std::string CDeviceConfigDlg::Text(ParamsCtl id)
{
    // An id with no field or button, or a call made after Shutdown, yields an empty string.
    return m_runs.OnGui(std::string(), [&] {
        QWidget* control = Control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            return edit->text().toStdString();
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            return button->text().toStdString();
        }
        return std::string();
    });
}

void CDeviceConfigDlg::Enable(ParamsCtl id, bool enable)
{
    m_runs.OnGui([&] {
        if (QWidget* control = Control(id)) {
            control->setEnabled(enable);
        }
    });
}

bool CDeviceConfigDlg::RunConfigSettingDialog(ConfigSettingModel& model)
{
    // False, as if cancelled, while the page shuts down; otherwise the test hook answers, or a
    // modal dialog owned by this page.
    return m_runs.OnGui(false, [&] {
        if (m_runSettingDialog) {
            return m_runSettingDialog(model);
        }
        CConfigSettingDlg dialog(model, this);
        return dialog.exec() == QDialog::Accepted;
    });
}

void CDeviceConfigDlg::ShowUpdatePage()
{
    m_runs.OnGui([&] {
        if (m_pSheet != nullptr) {
            m_pSheet->ShowUpdatePageWhenIdle();
        }
    });
}
