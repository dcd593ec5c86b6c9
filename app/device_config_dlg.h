#pragma once
#include <QWidget>

#include <functional>
#include <map>

#include "app/page_run_support.h"
#include "maintenance/device_config_page.h"
#include "maintenance/device_params_view.h"

class CVekUtilitySheet;
class CSerialComm;
class QLabel;
class QLineEdit;
class QPushButton;

// "裝置參數查詢及設定", a tab of the window in advanced mode: the unit's versions, identification
// code, settings, POI count and database version in fifteen read-only fields, and "設定", which
// opens "裝置參數設定" and writes the result. The page only shows what its DeviceConfigPage does;
// its runs reach the controls through this page as their view.
class CDeviceConfigDlg : public QWidget, public DeviceParamsView {
    Q_OBJECT
public:
    // Plays the user in the parameter dialog (tests); empty: the dialog itself.
    using SettingDialogFn = std::function<bool(ConfigSettingModel& model)>;

    CDeviceConfigDlg(CVekUtilitySheet* sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                     DeviceConfigPage::PortFn port, QWidget* parent = nullptr);
    ~CDeviceConfigDlg() override;

    DeviceConfigPage& Page() { return m_page; }
    QWidget* Control(ParamsCtl id) const;
    PageRunSupport& Runs() { return m_runs; }
    void SetSettingDialogFn(SettingDialogFn run) { m_runSettingDialog = std::move(run); }
    // Stops serving the runs' view calls; the window's runs are then ended by the sheet.
    void Shutdown();

    // DeviceParamsView.
    void SetText(ParamsCtl id, const std::string& text) override;
    std::string Text(ParamsCtl id) override;
    void Enable(ParamsCtl id, bool enable) override;
    bool RunConfigSettingDialog(ConfigSettingModel& model) override;
    void ShowUpdatePage() override;
    void Message(const std::string& text, const std::string& caption) override { m_runs.Message(text, caption); }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        return m_runs.AskYesNo(text, caption);
    }
    void ShowWait() override { m_runs.ShowWait(); }
    bool WaitShowing() override { return m_runs.WaitShowing(); }
    std::string WaitCaption() override { return m_runs.WaitCaption(); }
    void SetWaitCaption(const std::string& caption) override { m_runs.SetWaitCaption(caption); }
    void CloseWait() override { m_runs.CloseWait(); }
    void EnableSheet(bool enable) override { m_runs.EnableSheet(enable); }
    void EnableCloseBox() override { m_runs.EnableCloseBox(); }
    std::string ApplicationTitle() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();

    CVekUtilitySheet* m_pSheet;
    SettingDialogFn m_runSettingDialog;
    std::map<ParamsCtl, QWidget*> m_controls;
    QPushButton* m_btnSet = nullptr;
    QPushButton* m_btnQuery = nullptr;
    QLabel* m_stcNote = nullptr;
    PageRunSupport m_runs;
    // Last: the page's runs use everything above until they are gone.
    DeviceConfigPage m_page;
};
