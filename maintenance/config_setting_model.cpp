#include "maintenance/config_setting_model.h"

#include <algorithm>
#include <cstdio>

#include "device/device_settings.h"
#include "text/catalogue.h"
#include "maintenance/param_bounds.h"
#include "maintenance/params_change.h"

namespace pb = param_bounds;

namespace {

std::vector<SettingItem> Numbers(int first, int last, int step = 1)
{
    std::vector<SettingItem> items;
    for (int value = first; value <= last; value += step) {
        items.push_back({std::to_string(value), value});
    }
    return items;
}

// A reported value the list gains: the UTC offset to the half-hour, the camera limit's "off" as the
// dialog's own item names it.
std::string ReportedItemText(SettingBox box, int value)
{
    if (box == SettingBox::Utc) {
        return FormatUtcOffset(value);
    }
    if (box == SettingBox::CameraSpeedLimit && value == pb::kCameraSpeedLimitDisabled) {
        return std::to_string(value) + " (Disable)";
    }
    return std::to_string(value);
}

std::vector<SettingItem> UtcHours()
{
    std::vector<SettingItem> items;
    for (int hours = pb::kUtcHoursMin; hours <= pb::kUtcHoursMax; ++hours) {
        items.push_back({std::to_string(hours), 2 * hours});
    }
    return items;
}

}  // namespace

const ConfigSettingModel::Label ConfigSettingModel::kBoxes[10] = {
    {SettingBox::Utc, "UTC 補償量"},
    {SettingBox::FunctionType, "功能種類"},
    {SettingBox::SpeedCompensation, "速度補償量"},
    {SettingBox::AmMode, "AM模式"},
    {SettingBox::AmSpeedLimit, "AM 速限"},
    {SettingBox::CameraSpeedLimit, "測速照相速限"},
    {SettingBox::RoadAlert, "Road Alert"},
    {SettingBox::AlarmHour, "Alarm Hour"},
    {SettingBox::AlarmMinute, "Alarm Minutes"},
    {SettingBox::CriticalAlert, "Critical Alert"},
};

const char* ConfigSettingModel::LabelOf(SettingBox box)
{
    if (box == SettingBox::DeviceId) {
        return kDeviceIdLabel;
    }
    for (const Label& entry : kBoxes) {
        if (entry.box == box) {
            return entry.label;
        }
    }
    return "";
}

ConfigSettingModel::ConfigSettingModel(const std::optional<CDeviceParams>& reported, UnitText deviceId,
                                       bool legacyFirmware)
    : m_unitId(std::move(deviceId)), m_deviceIdText(m_unitId.text), m_legacy(legacyFirmware)
{
    if (reported) {
        m_settings = SettingsFromRecord(*reported, m_unitId.bytes);
    } else {
        m_settings = SettingsFromRecord(CDeviceParams{}, m_unitId.bytes);
        m_settings.reported.reset();  // nothing the unit said: every value is a choice
    }
    const DeviceSettings& s = m_settings;
    Fill(SettingBox::RoadAlert,
         {{"Disable", pb::kRoadAlertDisable},
          {"150", pb::kRoadAlert150},
          {"1/2 Alert Distance", pb::kRoadAlertHalfDistance}},
         s.roadAlert, false);
    Fill(SettingBox::CriticalAlert, {{"Disable", 0}, {"Enable", 1}}, s.criticalAlert, false);
    Fill(SettingBox::AlarmHour, Numbers(0, pb::kAlarmHourMax), s.alarmHour, false);
    Fill(SettingBox::AlarmMinute, Numbers(0, pb::kAlarmMinuteMax), s.alarmMinute, false);
    if (m_legacy) {
        for (SettingBox box : {SettingBox::CriticalAlert, SettingBox::AlarmHour, SettingBox::AlarmMinute}) {
            BoxOf(box).selected = 0;
            BoxOf(box).enabled = false;
        }
        // Its choice would not be kept either: the old firmware has no road alert.
        BoxOf(SettingBox::RoadAlert).enabled = false;
    }
    Fill(SettingBox::FunctionType,
         {{"完整", pb::kFunctionFull}, {"主要", pb::kFunctionMain}, {"簡單", pb::kFunctionSimple}}, s.functionType,
         false);
    Fill(SettingBox::SpeedCompensation, Numbers(pb::kSpeedCompensationMin, pb::kSpeedCompensationMax),
         s.speedCompensation, true);
    Fill(SettingBox::AmMode, {{"High Seppd Mode", pb::kAmModeHighSpeed}, {"City Mode", pb::kAmModeCity}}, s.amMode,
         false);
    // A limit the unit reported goes back as it is, even one a chosen value could not be; without a
    // record, only a limit a write keeps is offered.
    const bool fromUnit = s.reported.has_value();
    const bool amKept = s.amSpeedLimit >= pb::kAmSpeedLimitMin && s.amSpeedLimit <= pb::kAmSpeedLimitMax;
    Fill(SettingBox::AmSpeedLimit, Numbers(pb::kAmSpeedLimitMin, pb::kAmSpeedLimitMax, pb::kSpeedLimitStep),
         s.amSpeedLimit, amKept || fromUnit);
    const bool cameraKept =
        s.cameraSpeedLimit >= pb::kCameraSpeedLimitMin && s.cameraSpeedLimit <= pb::kCameraSpeedLimitMax;
    Fill(SettingBox::CameraSpeedLimit, Numbers(pb::kCameraSpeedLimitMin, pb::kCameraSpeedLimitMax, pb::kSpeedLimitStep),
         s.cameraSpeedLimit, cameraKept || fromUnit);
    Fill(SettingBox::Utc, UtcHours(), s.utcOffsetHalfHours, true);
}

void ConfigSettingModel::Fill(SettingBox box, std::vector<SettingItem> items, int value, bool addReported)
{
    const auto named = [value](const SettingItem& item) { return item.value == value; };
    if (addReported && std::none_of(items.begin(), items.end(), named)) {
        const std::string text = ReportedItemText(box, value);
        const auto at =
            std::find_if(items.begin(), items.end(), [value](const SettingItem& item) { return item.value > value; });
        items.insert(at, {text, value});
    }
    Box& target = m_boxes[box];
    target.items = std::move(items);
    const auto found = std::find_if(target.items.begin(), target.items.end(), named);
    target.selected = found == target.items.end() ? -1 : static_cast<int>(found - target.items.begin());
}

ConfigSettingModel::Box& ConfigSettingModel::BoxOf(SettingBox box)
{
    return m_boxes[box];
}

const ConfigSettingModel::Box& ConfigSettingModel::BoxOf(SettingBox box) const
{
    return m_boxes.at(box);
}

const std::vector<SettingItem>& ConfigSettingModel::Items(SettingBox box) const
{
    return BoxOf(box).items;
}

int ConfigSettingModel::Selected(SettingBox box) const
{
    return BoxOf(box).selected;
}

void ConfigSettingModel::Select(SettingBox box, int index)
{
    Box& target = BoxOf(box);
    target.selected = index >= 0 && index < static_cast<int>(target.items.size()) ? index : -1;
}

bool ConfigSettingModel::Enabled(SettingBox box) const
{
    return BoxOf(box).enabled;
}

int ConfigSettingModel::ValueOr(SettingBox box, int kept) const
{
    const Box& source = BoxOf(box);
    return source.selected >= 0 ? source.items[static_cast<std::size_t>(source.selected)].value : kept;
}

std::optional<ConfigSettingModel::Refusal> ConfigSettingModel::DeviceIdToSend(std::string* bytes) const
{
    if (m_deviceIdText == m_unitId.text) {
        *bytes = m_unitId.bytes;  // left as shown: the unit's own bytes, whatever they are
        return std::nullopt;
    }
    const DeviceIdBytes id = EncodeDeviceId(m_deviceIdText);
    switch (id.problem) {
    case DeviceIdProblem::None:
        *bytes = id.bytes;
        return std::nullopt;
    case DeviceIdProblem::NotInCodePage:
        return Refusal{SettingBox::DeviceId, Text(TextId::DeviceIdNotInCodePage)};
    case DeviceIdProblem::ForbiddenCharacter:
        return Refusal{SettingBox::DeviceId, Text(TextId::DeviceIdForbiddenCharacter)};
    case DeviceIdProblem::TooLong:
        break;
    }
    // A code that does not fit its slot is not taken: the unit keeps its own.
    *bytes = m_unitId.bytes;
    return std::nullopt;
}

std::optional<ConfigSettingModel::Refusal> ConfigSettingModel::Ok()
{
    for (SettingBox box : {SettingBox::Utc, SettingBox::AmSpeedLimit, SettingBox::CameraSpeedLimit}) {
        if (Selected(box) < 0) {
            char text[128];
            std::snprintf(text, sizeof text, Text(TextId::ChooseItemFirst), LabelOf(box));
            return Refusal{box, text};
        }
    }
    std::string deviceId;
    if (std::optional<Refusal> refused = DeviceIdToSend(&deviceId)) {
        return refused;
    }
    DeviceSettings& s = m_settings;
    if (!m_legacy) {
        s.alarmHour = ValueOr(SettingBox::AlarmHour, s.alarmHour);
        s.alarmMinute = ValueOr(SettingBox::AlarmMinute, s.alarmMinute);
        s.criticalAlert = ValueOr(SettingBox::CriticalAlert, s.criticalAlert);
        s.roadAlert = ValueOr(SettingBox::RoadAlert, s.roadAlert);
    }
    s.functionType = ValueOr(SettingBox::FunctionType, s.functionType);
    s.speedCompensation = ValueOr(SettingBox::SpeedCompensation, s.speedCompensation);
    s.utcOffsetHalfHours = ValueOr(SettingBox::Utc, s.utcOffsetHalfHours);
    s.amMode = ValueOr(SettingBox::AmMode, s.amMode);
    s.amSpeedLimit = ValueOr(SettingBox::AmSpeedLimit, s.amSpeedLimit);
    s.cameraSpeedLimit = ValueOr(SettingBox::CameraSpeedLimit, s.cameraSpeedLimit);
    s.deviceId = deviceId;
    return std::nullopt;
}
