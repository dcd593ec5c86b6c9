#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/device_settings.h"
#include "protocol/device_params.h"

// The combo boxes of the dialog "裝置參數設定", by their dialog ids.
enum class SettingBox : int {
    AmMode = 1029,
    Utc = 1030,
    AmSpeedLimit = 1031,
    CameraSpeedLimit = 1032,
    SpeedCompensation = 1039,
    RoadAlert = 1051,
    AlarmHour = 1053,
    FunctionType = 1054,
    AlarmMinute = 1055,
    CriticalAlert = 1058,
};

// One item of a box: its text and the value it stands for.
struct SettingItem {
    std::string text;
    int value = 0;
    bool operator==(const SettingItem&) const = default;
};

// The dialog "裝置參數設定" without its window: the item lists, the selection on opening, what OK
// stores and when OK is refused. The dialog edits a copy of the unit's record and talks to no
// device; cancelled, it changes nothing.
//
// Every value the unit reported that a write keeps goes back unchanged unless its box was changed:
// a reported value the list does not name (a half-hour UTC offset, a speed limit between the tens,
// a compensation beyond the list) is added to the list in its place and selected, and a box whose
// item names no reported value (function type 0, road alert 0) opens without a selection and, left
// so, keeps the value. The lists offer only values a write keeps, so no item is silently replaced.
class ConfigSettingModel {
public:
    struct Label {
        SettingBox box;
        const char* label;
    };
    // The boxes with their labels, in the dialog's order.
    static const Label kBoxes[10];
    static constexpr const char* kDeviceIdLabel = "裝置辨識碼";

    // record: as the unit reported it (sign and magnitude in the UTC offset and the compensation);
    // deviceId: the identification code the page shows; legacyFirmware: the unit has no alert and
    // alarm settings, whose boxes then show their first item and are disabled.
    ConfigSettingModel(const CDeviceParams& record, std::string deviceId, bool legacyFirmware);

    const std::vector<SettingItem>& Items(SettingBox box) const;
    // The selected item's index, -1 for none.
    int Selected(SettingBox box) const;
    // An index outside the list selects nothing.
    void Select(SettingBox box, int index);
    bool Enabled(SettingBox box) const;
    const std::string& DeviceId() const { return m_deviceId; }
    void SetDeviceId(std::string text) { m_deviceId = std::move(text); }

    // OK. Refused when a box whose value is its item's (UTC, AM and camera speed limits) has no item
    // selected: that box is returned and nothing is stored. Otherwise Settings() holds the values
    // to send.
    std::optional<SettingBox> Ok();
    const DeviceSettings& Settings() const { return m_settings; }

    static const char* LabelOf(SettingBox box);

private:
    struct Box {
        std::vector<SettingItem> items;
        int selected = -1;
        bool enabled = true;
    };
    Box& BoxOf(SettingBox box);
    const Box& BoxOf(SettingBox box) const;
    void Fill(SettingBox box, std::vector<SettingItem> items, int value, bool addReported);
    // The selected item's value, or `kept` when none is selected.
    int ValueOr(SettingBox box, int kept) const;

    std::map<SettingBox, Box> m_boxes;
    DeviceSettings m_settings;
    std::string m_shownId;
    std::string m_deviceId;
    bool m_legacy;
};
