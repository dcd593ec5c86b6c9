#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/device_settings.h"
#include "maintenance/device_setting_table.h"
#include "device/unit_text.h"
#include "protocol/device_params.h"

// One item of a box: its text and the value it stands for.
struct SettingItem {
    std::string text;
    int value = 0;
    bool operator==(const SettingItem&) const = default;
};

// The parameter dialog (TextId::ConfigSettingCaption) without its window: the item lists, the selection on opening, what OK
// stores and when OK is refused. The dialog edits a copy of the unit's record and talks to no
// device; cancelled, it changes nothing.
//
// Every setting the user leaves alone goes back as the unit reported it, byte for byte: a reported
// value the list does not name (a half-hour UTC offset, a speed limit between the tens or outside
// what a write keeps, a compensation beyond the list) is added to the list in its place and
// selected, and a box whose items name no reported value (function type 0, road alert 0, an alarm
// hour of 25) opens without a selection and, left so, keeps the value. The lists offer only values
// a write keeps, so no chosen item is silently replaced.
//
// The identification code shows as text; left as shown it goes back as the unit's own bytes. An
// edited code goes in the unit's code page; a code the code page cannot carry, or one with a
// character that would end a field of the unit's reply, is refused with a message, and one of 20
// bytes or more is not taken (the unit keeps its code).
class ConfigSettingModel {
public:
    struct Label {
        SettingBox box;
        TextId label;  // shown in the language chosen when the dialog is made
    };
    // The boxes with their labels, in the dialog's order.
    static const std::vector<Label>& Boxes();
    static const char* DeviceIdLabel();

    // reported: the unit's own record (sign and magnitude in the UTC offset and the compensation),
    // or nothing when none was read, when the dialog opens on the values a unit is assumed to have;
    // deviceId: the identification code the unit reported; legacyFirmware: the unit has no alert
    // and alarm settings, whose boxes then show their first item and are disabled.
    ConfigSettingModel(const std::optional<CDeviceParams>& reported, UnitText deviceId, bool legacyFirmware);

    // Why OK did not close the dialog: the control to fix and the message that says so.
    struct Refusal {
        SettingBox control;
        std::string message;
        bool operator==(const Refusal&) const = default;
    };

    const std::vector<SettingItem>& Items(SettingBox box) const;
    // The selected item's index, -1 for none.
    int Selected(SettingBox box) const;
    // An index outside the list selects nothing.
    void Select(SettingBox box, int index);
    bool Enabled(SettingBox box) const;
    // The identification code in the edit, UTF-8.
    const std::string& DeviceId() const { return m_deviceIdText; }
    void SetDeviceId(std::string text) { m_deviceIdText = std::move(text); }

    // OK. Refused when a box whose value is its item's (UTC, AM and camera speed limits) has no item
    // selected, or when the identification code cannot go to the unit: nothing is stored. Otherwise
    // Settings() holds the values to send.
    std::optional<Refusal> Ok();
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
    void Fill(const SettingRow& row, int value);
    // The bytes the identification code goes to the unit as, or why it cannot.
    std::optional<Refusal> DeviceIdToSend(std::string* bytes) const;
    // The selected item's value, or `kept` when none is selected.
    int ValueOr(SettingBox box, int kept) const;

    std::map<SettingBox, Box> m_boxes;
    DeviceSettings m_settings;
    UnitText m_unitId;
    std::string m_deviceIdText;
    bool m_legacy;
};
