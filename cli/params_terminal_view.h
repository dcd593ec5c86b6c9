#pragma once
#include <map>
#include <mutex>
#include <string>

#include "cli/terminal_run_view.h"
#include "maintenance/device_params_view.h"

// The device parameter page on a terminal: the runs fill its fields, which are printed once the
// run has ended, each with the page's label and text. It has no dialog and no update page to show.
class ParamsTerminalView : public TerminalRunView<DeviceParamsView> {
public:
    ParamsTerminalView() : TerminalRunView<DeviceParamsView>(false) {}

    void SetText(ParamsCtl id, const std::string& text) override;
    std::string Text(ParamsCtl id) override;
    void Enable(ParamsCtl, bool) override {}
    bool RunConfigSettingDialog(ConfigSettingModel&) override { return false; }
    void ShowUpdatePage() override {}

    // The fifteen fields in the page's order, "label: text", on stdout.
    void PrintFields();

protected:
    void PrintLine(const std::string& line, bool error) override;

private:
    std::mutex m_mutex;
    std::map<ParamsCtl, std::string> m_texts;
};
