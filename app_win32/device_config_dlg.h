#pragma once
#include <windows.h>
#include <prsht.h>

#include <functional>
#include <string>

#include "app_win32/page_runs.h"
#include "maintenance/device_config_page.h"
#include "maintenance/device_params_view.h"

class CSerialComm;
class CVekUtilitySheet;

// "裝置參數查詢及設定" (dialog 133), a page of the window in advanced mode: the unit's versions,
// identification code, settings, POI count and database version in fifteen read-only fields, and
// "設定", which opens "裝置參數設定" and writes the result. The page only shows what its
// DeviceConfigPage does; its runs reach the controls through this page as their view. Before the
// sheet first shows the page, it has no window and the runs' writes to it change nothing.
class CDeviceConfigDlg : public DeviceParamsView {
public:
    CDeviceConfigDlg(CVekUtilitySheet& sheet, CSerialComm& link, SheetState& state, RunWorker& worker,
                     DeviceConfigPage::PortFn port);
    ~CDeviceConfigDlg() override;
    CDeviceConfigDlg(const CDeviceConfigDlg&) = delete;
    CDeviceConfigDlg& operator=(const CDeviceConfigDlg&) = delete;

    PROPSHEETPAGEW PageRecord();
    HWND Window() const { return m_hWnd; }
    DeviceConfigPage& Page() { return m_page; }
    CWaitDlg& WaitDialog() { return m_runs.WaitDialog(); }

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
    void EnableSheet(bool enable) override;
    void EnableCloseBox() override { m_runs.EnableCloseBox(); }
    std::string ApplicationTitle() override { return m_runs.ApplicationTitle(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(ParamsCtl id) const;

    CVekUtilitySheet& m_sheet;
    HWND m_hWnd = nullptr;
    PageRuns m_runs;
    // Last: the page's runs use everything above until they are gone.
    DeviceConfigPage m_page;
};
