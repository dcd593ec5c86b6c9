#include "maintenance/param_texts.h"

#include "device/device_settings.h"
#include "text/catalogue.h"

const ParamsField kParamsFields[15] = {
    {ParamsCtl::SecondFirmware, "Silicon Lab MCU版本"},
    {ParamsCtl::MainFirmware, "UC3A MCU 版本"},
    {ParamsCtl::DeviceId, "裝置辨識碼"},
    {ParamsCtl::UtcOffset, "UTC 補償值"},
    {ParamsCtl::FunctionType, "功能種類"},
    {ParamsCtl::AmMode, "AM模式"},
    {ParamsCtl::AmSpeedLimit, "AM 速限"},
    {ParamsCtl::CameraSpeedLimit, "測速照相速限"},
    {ParamsCtl::SpeedCompensation, "速度補償值"},
    {ParamsCtl::PoiCount, "POI 數目"},
    {ParamsCtl::RoadAlert, "Road Alert"},
    {ParamsCtl::CriticalAlert, "Critical Alert"},
    {ParamsCtl::AlarmHour, "Alarm Hour"},
    {ParamsCtl::AlarmMinute, "Alarm Minutes"},
    {ParamsCtl::DbVersion, "測速照像資料庫版本"},
};

const char* ParamsFieldLabel(ParamsCtl id)
{
    for (const ParamsField& field : kParamsFields) {
        if (field.id == id) {
            return field.label;
        }
    }
    return "";
}

std::string UtcOffsetText(std::uint8_t byte)
{
    return std::to_string(SignMagnitudeValue(byte) / 2);
}

std::string FunctionTypeText(int type)
{
    switch (type) {
    case 2:
        return "MAIN";
    case 3:
        return "SIMPLE";
    default:
        return "FULL";
    }
}

std::string AmModeText(int mode)
{
    return mode == 2 ? "City Mode" : "High Seppd Mode";
}

std::string RoadAlertText(int alert)
{
    switch (alert) {
    case 1:
        return "Disable";
    case 2:
        return "150";
    default:
        return "1/2 Alert Distance";
    }
}

std::string SpeedCompensationText(std::uint8_t byte)
{
    // The unit may report a negative compensation; it is shown as one, not as the byte.
    return std::to_string(SignMagnitudeValue(byte));
}

std::string UnitDbVersionText(const DbVersion& version)
{
    if (version.year == 0 && version.month == 0 && version.day == 0 && version.number == kEmptyDbNumber) {
        return Text(TextId::NoDbInUnit);
    }
    return FormatDbVersion(version);
}

std::vector<std::pair<ParamsCtl, std::string>> ParamsFieldTexts(const CDeviceParams& record, int poiCount,
                                                                bool legacyFirmware)
{
    std::vector<std::pair<ParamsCtl, std::string>> fields;
    fields.emplace_back(ParamsCtl::RoadAlert, RoadAlertText(record.m_nRoadAlert));
    if (legacyFirmware) {
        // The old firmware has no alert and alarm settings, whatever its record holds.
        fields.emplace_back(ParamsCtl::CriticalAlert, Text(TextId::NotAvailable));
        fields.emplace_back(ParamsCtl::AlarmHour, Text(TextId::NotAvailable));
        fields.emplace_back(ParamsCtl::AlarmMinute, Text(TextId::NotAvailable));
    } else {
        fields.emplace_back(ParamsCtl::CriticalAlert, record.m_bCriticalAlert != 0 ? "Enable" : "Disable");
        fields.emplace_back(ParamsCtl::AlarmHour, std::to_string(record.m_nAlarmHour));
        fields.emplace_back(ParamsCtl::AlarmMinute, std::to_string(record.m_nAlarmMinute));
    }
    fields.emplace_back(ParamsCtl::FunctionType, FunctionTypeText(record.m_nFunctionType));
    fields.emplace_back(ParamsCtl::SpeedCompensation, SpeedCompensationText(record.m_nSpeedCompensation));
    fields.emplace_back(ParamsCtl::AmMode, AmModeText(record.m_nAmMode));
    fields.emplace_back(ParamsCtl::AmSpeedLimit, std::to_string(record.m_nAmSpeedLimit));
    fields.emplace_back(ParamsCtl::CameraSpeedLimit, std::to_string(record.m_nCameraSpeedLimit));
    fields.emplace_back(ParamsCtl::UtcOffset, UtcOffsetText(record.m_nUtcOffset));
    fields.emplace_back(ParamsCtl::PoiCount, std::to_string(poiCount));
    return fields;
}
