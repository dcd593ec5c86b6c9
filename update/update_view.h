#pragma once
#include <string>
#include <vector>

#include "run/run_view.h"

// The controls of the update page that the runs and the page's handlers touch, by their dialog ids.
enum class Ctl : int {
    Port = 1000,  // port combo
    Update = 1001,  // "更新資料庫" / "更新中" / "DB 檢查"
    DbUpload = 1002,
    Browse = 1047,
    Progress = 1051,
    DbCheck = 1056,  // database-present mark
    DbVersion = 1064,
    SpareStatus = 1065,  // a read-only edit the runs only ever clear
    ClearPoi = 1067,
    DeviceId = 1116,
    Query = 1117,
    DbFileLabel = 1137,
    RegionCombo = 1142,
    Status = 1143,  // step texts
    ProgressText = 1144,  // transfer progress text
    FwVersion = 1146,
    DbOnly = 1147,
    Region = 1148,
    // Advanced mode: the version of the database the update installs, beside the unit's (1064),
    // and whether an update leaves a current unit alone ([Update] SkipCurrent).
    OfferedDbVersion = 1150,
    SkipCurrent = 1151,
};

// The two prompts of the replug dialog.
enum class ReplugPrompt { Unplug, PlugIn };

// How the update page's runs show themselves: the page's controls and the replug dialog, besides
// what every run shows. The desktop programs, the command line and the tests each implement it.
class UpdateView : public RunView {
public:
    virtual void SetText(Ctl id, const std::string& text) = 0;
    virtual std::string Text(Ctl id) = 0;
    virtual void Enable(Ctl id, bool enable) = 0;
    virtual void SetChecked(Ctl id, bool checked) = 0;
    virtual bool Checked(Ctl id) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void SetProgressRange(int total) = 0;
    virtual void Focus(Ctl id) = 0;

    // Port combo 1000: entries in order, and the selected entry (-1 for none).
    virtual void SetPorts(const std::vector<std::string>& names) = 0;
    virtual std::vector<std::string> Ports() = 0;
    virtual void SelectPort(int index) = 0;
    virtual int SelectedPort() = 0;

    // The replug dialog, modal to the window while the run watches the unit come and go: shown,
    // its prompt changed, asked whether the user ended it (Esc), closed.
    virtual void ShowReplug() = 0;
    virtual void SetReplugPrompt(ReplugPrompt prompt) = 0;
    virtual bool ReplugCancelled() = 0;
    virtual void CloseReplug() = 0;
};
