#pragma once
#include <windows.h>

#include "maintenance/config_setting_model.h"

// The parameter dialog (137, TextId::ConfigSettingCaption): the modal dialog over a ConfigSettingModel. The boxes are plain lists
// (only their items count) filled from the model; OK hands the choices and the typed code (UTF-8) to
// the model, which puts the code into the ANSI code page, and closes only when the model takes
// them, otherwise it tells the model's reason and puts the focus where the fix goes.
class CConfigSettingDlg {
public:
    explicit CConfigSettingDlg(ConfigSettingModel& model) : m_model(model) {}

    // Runs the dialog over `owner`; true when it ended with OK, the model then holding the choices.
    bool DoModal(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND window);
    void OnOK(HWND window);

    ConfigSettingModel& m_model;
};
