/*
 * Builds the parameter dialog's controls from the model's boxes and items, and on OK writes every
 * choice back before asking the model whether it takes them. The model stays the owner of the
 * values; the dialog copies them in when built and out at OK.
 */
#include "app/config_setting_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/catalogue.h"

CConfigSettingDlg::CConfigSettingDlg(ConfigSettingModel& model, QWidget* owner)
    : QDialog(owner), m_model(model), m_editDeviceId(new QLineEdit(this))
{
    setWindowTitle(::Text(TextId::ConfigSettingCaption));
    setObjectName("configSettingDlg");
    auto* form = new QFormLayout;
    m_editDeviceId->setObjectName("ctl1016");
    m_editDeviceId->setText(QString::fromStdString(m_model.DeviceId()));
    form->addRow(ConfigSettingModel::DeviceIdLabel(), m_editDeviceId);
    for (const ConfigSettingModel::Label& entry : ConfigSettingModel::Boxes()) {
        auto* box = new QComboBox(this);
        // The box's name is "ctl" plus its SettingBox number, so each box can be found by name
        // from that number.
        box->setObjectName(QString("ctl%1").arg(static_cast<int>(entry.box)));
        for (const SettingItem& item : m_model.Items(entry.box)) {
            box->addItem(QString::fromStdString(item.text));
        }
        box->setCurrentIndex(m_model.Selected(entry.box));
        box->setEnabled(m_model.Enabled(entry.box));
        form->addRow(::Text(entry.label), box);
        // m_boxes is what accept and Box walk; a box left out of it is neither saved nor given the
        // focus.
        m_boxes[entry.box] = box;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(::Text(TextId::OkCaption));
    buttons->button(QDialogButtonBox::Cancel)->setText(::Text(TextId::CancelCaption));
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfigSettingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CConfigSettingDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QComboBox* CConfigSettingDlg::Box(SettingBox box) const
{
    const auto found = m_boxes.find(box);
    return found == m_boxes.end() ? nullptr : found->second;
}

void CConfigSettingDlg::accept()
{
    // Every choice and the typed code reach the model before Ok is asked, so the model judges the
    // values now on screen.
    for (const auto& [box, combo] : m_boxes) {
        m_model.Select(box, combo->currentIndex());
    }
    m_model.SetDeviceId(m_editDeviceId->text().toStdString());
    if (const std::optional<ConfigSettingModel::Refusal> refused = m_model.Ok()) {
        const QString message = QString::fromStdString(refused->message);
        if (m_tellRefusal) {
            m_tellRefusal(message);
        } else {
            QMessageBox::information(this, ::Text(TextId::ConfigSettingCaption), message);
        }
        if (refused->control == SettingBox::DeviceId) {
            m_editDeviceId->setFocus();
        } else {
            Box(refused->control)->setFocus();
        }
        // Refused: the dialog stays open, and the model keeps the values just written.
        return;
    }
    QDialog::accept();
}
