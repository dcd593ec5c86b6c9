#pragma once
#include <string>

#include "run/run_view.h"

class ConfigSettingModel;

// The controls of the device parameter page that its runs and handlers touch, by their dialog ids.
enum class ParamsCtl : int {
    Query = 1010,  // "查詢"
    SecondFirmware = 1011,
    MainFirmware = 1014,
    DeviceId = 1016,
    UtcOffset = 1018,
    FunctionType = 1024,
    PoiCount = 1026,
    Set = 1027,  // "設定"
    AmMode = 1028,
    AmSpeedLimit = 1029,
    CameraSpeedLimit = 1030,
    SpeedCompensation = 1031,
    RoadAlert = 1033,
    CriticalAlert = 1034,
    AlarmHour = 1037,
    AlarmMinute = 1038,
    DbVersion = 1064,
};

// How the device parameter page's runs show themselves, besides what every run shows: the fifteen
// read-only fields, the page's two buttons, the parameter dialog and the way to the update page.
class DeviceParamsView : public RunView {
public:
    virtual void SetText(ParamsCtl id, const std::string& text) = 0;
    virtual std::string Text(ParamsCtl id) = 0;
    virtual void Enable(ParamsCtl id, bool enable) = 0;

    // The modal dialog "裝置參數設定" over the model, on the window's thread. True when it ended
    // with OK: the model then holds the settings to send.
    virtual bool RunConfigSettingDialog(ConfigSettingModel& model) = 0;
    // Brings the update page to the front as soon as no device run is going any more; being shown,
    // that page starts the update run a successful set asked for. Does not wait for that moment.
    virtual void ShowUpdatePage() = 0;
};

// The page's part of the sheet's control lock: buttons 1027 and 1010.
inline void EnablePageButtons(DeviceParamsView& view, bool enable)
{
    view.Enable(ParamsCtl::Set, enable);
    view.Enable(ParamsCtl::Query, enable);
}
