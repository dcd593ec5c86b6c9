#pragma once
#include <QDialog>

#include <functional>
#include <map>

#include "maintenance/config_setting_model.h"

class QComboBox;
class QLineEdit;

// The parameter dialog (TextId::ConfigSettingCaption): the modal dialog over a ConfigSettingModel. The boxes are plain lists (only their
// items count); OK hands the choices and the typed code (UTF-8) to the model and closes only when
// the model takes them, otherwise it tells the model's reason and puts the focus where the fix goes.
class CConfigSettingDlg : public QDialog {
    Q_OBJECT
public:
    // Tells the user why OK did not close the dialog (tests replace it: no box waits for a click).
    using RefusalFn = std::function<void(const QString& text)>;

    explicit CConfigSettingDlg(ConfigSettingModel& model, QWidget* owner = nullptr);

    QComboBox* Box(SettingBox box) const;
    QLineEdit* DeviceIdEdit() const { return m_editDeviceId; }
    void SetRefusalFn(RefusalFn tell) { m_tellRefusal = std::move(tell); }

public slots:
    // OK.
    void accept() override;

private:
    ConfigSettingModel& m_model;
    std::map<SettingBox, QComboBox*> m_boxes;
    QLineEdit* m_editDeviceId;
    RefusalFn m_tellRefusal;
};
