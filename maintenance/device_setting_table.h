#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "maintenance/device_params_view.h"
#include "maintenance/params_change.h"
#include "protocol/device_setting_wire.h"
#include "text/catalogue.h"

// The controls of the parameter dialog (TextId::ConfigSettingCaption), by their dialog ids: the edit of
// the identification code and the combo boxes.
enum class SettingBox : int {
    DeviceId = 1016,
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

// A value of a setting with a name: how the page shows it, how the dialog lists it, how the
// command line names it.
struct SettingChoice {
    int value;
    TextId shown;
    TextId item;
    const char* option;
};

// How the page shows a setting's plain value.
enum class ShownAs {
    Number,
    HalfHours,  // whole hours, truncated toward zero; to the half-hour where a write is reported
    Choice,  // the name of its choice; a value no choice names shows as the `otherwise` choice
};

// One setting as the program shows, offers and names it; its wire row (protocol/
// device_setting_wire.h) has the same id. The positions order the page's fields (and the lines of
// vekutil params), the order the page fills them in after a reading, the dialog's boxes and the
// options of vekutil params set.
struct SettingRow {
    SettingId id;
    ParamsCtl field;
    int fieldPosition;  // among the page's fifteen fields
    int fillPosition;  // among the settings
    SettingBox box;
    int boxPosition;  // among the dialog's boxes
    TextId fieldLabel;
    TextId boxLabel;
    ShownAs shown = ShownAs::Number;
    std::span<const SettingChoice> choices = {};
    int otherwise = 0;  // the choice shown for a value no choice names
    // The numbers the dialog lists when the setting has no choices: first to last by step, each
    // standing for number * scale. They are also what params set takes.
    int first = 0;
    int last = 0;
    int step = 1;
    int scale = 1;
    // A value the unit reported that the list does not name joins the list in its place (when a
    // write would keep it, or it is the unit's own); `offValue` is such a value that means off.
    bool listGainsReported = false;
    std::optional<int> offValue = std::nullopt;
    // OK needs an item chosen in the box.
    bool choiceRequired = false;
    // The legacy firmware lacks the setting (its wire row), yet the page and the dialog still show
    // the record's value (disabled in the dialog) rather than "N/A" and the first item.
    bool legacyShowsValue = false;
    // vekutil params set: the option, its value's form and help, what the unit keeps (for the
    // refusal). No option: the setting is set through another one.
    int optionPosition = -1;  // among the options after --port
    const char* option = nullptr;
    const char* typeName = nullptr;
    // Catalogue entries; read only where the row has an option.
    TextId help = TextId::CliOptionHelpNone;
    TextId expected = TextId::CliOptionHelpNone;
};

namespace setting_rows {
inline constexpr SettingChoice kFunctionTypes[] = {
    {1, TextId::FunctionFull, TextId::FunctionFullItem, "full"},
    {2, TextId::FunctionMain, TextId::FunctionMainItem, "main"},
    {3, TextId::FunctionSimple, TextId::FunctionSimpleItem, "simple"},
};
inline constexpr SettingChoice kAmModes[] = {
    {1, TextId::AmModeHighSpeed, TextId::AmModeHighSpeed, "high"},
    {2, TextId::AmModeCity, TextId::AmModeCity, "city"},
};
inline constexpr SettingChoice kRoadAlerts[] = {
    {1, TextId::RoadAlertDisable, TextId::RoadAlertDisable, "disable"},
    {2, TextId::RoadAlert150, TextId::RoadAlert150, "150"},
    {3, TextId::RoadAlertHalfDistance, TextId::RoadAlertHalfDistance, "half"},
};
inline constexpr SettingChoice kCriticalAlerts[] = {
    {0, TextId::CriticalAlertDisable, TextId::CriticalAlertDisable, "off"},
    {1, TextId::CriticalAlertEnable, TextId::CriticalAlertEnable, "on"},
};

inline constexpr int kSpeedLimitStep = 10;  // the dialog's items; the unit keeps any value in between
inline constexpr int kCameraLimitOff = 255;  // what the unit reports with its speed-camera alert off

// The page's other fields take positions 0-2 (firmware versions, identification code), 9 (POI
// count) and 14 (database version); params set's --id takes option position 4, --alarm 8.
inline constexpr SettingRow kSettingRows[] = {
    {.id = SettingId::UtcOffset,
     .field = ParamsCtl::UtcOffset,
     .fieldPosition = 3,
     .fillPosition = 9,
     .box = SettingBox::Utc,
     .boxPosition = 0,
     .fieldLabel = TextId::FieldUtcOffset,
     .boxLabel = TextId::BoxUtcOffset,
     .shown = ShownAs::HalfHours,
     .first = -12,
     .last = 13,
     .scale = 2,
     .listGainsReported = true,
     .choiceRequired = true,
     .optionPosition = 0,
     .option = "--utc",
     .typeName = "H[:30]",
     .help = TextId::ParamsSetUtcHelp,
     .expected = TextId::ParamsSetUtcExpected},
    {.id = SettingId::FunctionType,
     .field = ParamsCtl::FunctionType,
     .fieldPosition = 4,
     .fillPosition = 4,
     .box = SettingBox::FunctionType,
     .boxPosition = 1,
     .fieldLabel = TextId::FieldFunctionType,
     .boxLabel = TextId::FieldFunctionType,
     .shown = ShownAs::Choice,
     .choices = kFunctionTypes,
     .optionPosition = 5,
     .option = "--function",
     .typeName = "full|main|simple",
     .help = TextId::ParamsSetFunctionHelp,
     .expected = TextId::ParamsSetFunctionExpected},
    {.id = SettingId::AmMode,
     .field = ParamsCtl::AmMode,
     .fieldPosition = 5,
     .fillPosition = 6,
     .box = SettingBox::AmMode,
     .boxPosition = 3,
     .fieldLabel = TextId::FieldAmMode,
     .boxLabel = TextId::FieldAmMode,
     .shown = ShownAs::Choice,
     .choices = kAmModes,
     .optionPosition = 1,
     .option = "--am-mode",
     .typeName = "high|city",
     .help = TextId::ParamsSetAmModeHelp,
     .expected = TextId::ParamsSetAmModeExpected},
    {.id = SettingId::AmSpeedLimit,
     .field = ParamsCtl::AmSpeedLimit,
     .fieldPosition = 6,
     .fillPosition = 7,
     .box = SettingBox::AmSpeedLimit,
     .boxPosition = 4,
     .fieldLabel = TextId::FieldAmSpeedLimit,
     .boxLabel = TextId::FieldAmSpeedLimit,
     .first = WireOf(SettingId::AmSpeedLimit).low,
     .last = WireOf(SettingId::AmSpeedLimit).high,
     .step = kSpeedLimitStep,
     .listGainsReported = true,
     .choiceRequired = true,
     .optionPosition = 2,
     .option = "--am-limit",
     .typeName = "N",
     .help = TextId::ParamsSetAmLimitHelp,
     .expected = TextId::ParamsSetAmLimitExpected},
    {.id = SettingId::CameraSpeedLimit,
     .field = ParamsCtl::CameraSpeedLimit,
     .fieldPosition = 7,
     .fillPosition = 8,
     .box = SettingBox::CameraSpeedLimit,
     .boxPosition = 5,
     .fieldLabel = TextId::FieldCameraSpeedLimit,
     .boxLabel = TextId::FieldCameraSpeedLimit,
     .first = WireOf(SettingId::CameraSpeedLimit).low,
     .last = WireOf(SettingId::CameraSpeedLimit).high,
     .step = kSpeedLimitStep,
     .listGainsReported = true,
     .offValue = kCameraLimitOff,
     .choiceRequired = true,
     .optionPosition = 3,
     .option = "--camera-limit",
     .typeName = "N",
     .help = TextId::ParamsSetCameraLimitHelp,
     .expected = TextId::ParamsSetCameraLimitExpected},
    {.id = SettingId::SpeedCompensation,
     .field = ParamsCtl::SpeedCompensation,
     .fieldPosition = 8,
     .fillPosition = 5,
     .box = SettingBox::SpeedCompensation,
     .boxPosition = 2,
     .fieldLabel = TextId::FieldSpeedCompensation,
     .boxLabel = TextId::BoxSpeedCompensation,
     .first = -20,
     .last = 20,
     .listGainsReported = true,
     .optionPosition = 6,
     .option = "--speed-comp",
     .typeName = "N",
     .help = TextId::ParamsSetCompensationHelp,
     .expected = TextId::ParamsSetCompensationExpected},
    {.id = SettingId::RoadAlert,
     .field = ParamsCtl::RoadAlert,
     .fieldPosition = 10,
     .fillPosition = 0,
     .box = SettingBox::RoadAlert,
     .boxPosition = 6,
     .fieldLabel = TextId::FieldRoadAlert,
     .boxLabel = TextId::FieldRoadAlert,
     .shown = ShownAs::Choice,
     .choices = kRoadAlerts,
     .otherwise = 2,
     .legacyShowsValue = true,
     .optionPosition = 7,
     .option = "--road-alert",
     .typeName = "disable|150|half",
     .help = TextId::ParamsSetRoadAlertHelp,
     .expected = TextId::ParamsSetRoadAlertExpected},
    {.id = SettingId::CriticalAlert,
     .field = ParamsCtl::CriticalAlert,
     .fieldPosition = 11,
     .fillPosition = 1,
     .box = SettingBox::CriticalAlert,
     .boxPosition = 9,
     .fieldLabel = TextId::FieldCriticalAlert,
     .boxLabel = TextId::FieldCriticalAlert,
     .shown = ShownAs::Choice,
     .choices = kCriticalAlerts,
     .otherwise = 1,
     .optionPosition = 9,
     .option = "--critical",
     .typeName = "on|off",
     .help = TextId::ParamsSetCriticalAlertHelp,
     .expected = TextId::ParamsSetCriticalAlertExpected},
    // The alarm's hour and minute are set together, with --alarm HH:MM.
    {.id = SettingId::AlarmHour,
     .field = ParamsCtl::AlarmHour,
     .fieldPosition = 12,
     .fillPosition = 2,
     .box = SettingBox::AlarmHour,
     .boxPosition = 7,
     .fieldLabel = TextId::FieldAlarmHour,
     .boxLabel = TextId::FieldAlarmHour,
     .first = 0,
     .last = WireOf(SettingId::AlarmHour).high},
    {.id = SettingId::AlarmMinute,
     .field = ParamsCtl::AlarmMinute,
     .fieldPosition = 13,
     .fillPosition = 3,
     .box = SettingBox::AlarmMinute,
     .boxPosition = 8,
     .fieldLabel = TextId::FieldAlarmMinute,
     .boxLabel = TextId::FieldAlarmMinute,
     .first = 0,
     .last = WireOf(SettingId::AlarmMinute).high},
};
}  // namespace setting_rows

using setting_rows::kSettingRows;

// The rows, in the order of the page's fields.
inline std::span<const SettingRow> SettingRows()
{
    return kSettingRows;
}

// The row of a setting; every setting has one (the setting table test walks them).
constexpr const SettingRow& RowOf(SettingId id)
{
    for (const SettingRow& row : kSettingRows) {
        if (row.id == id) {
            return row;
        }
    }
    return kSettingRows[0];
}

// What the page shows for a plain value, and how a write of it is reported (the UTC offset to the
// half-hour).
std::string ShownText(const SettingRow& row, int value);
std::string SentText(const SettingRow& row, int value);

// A page field of a setting: its label and what it shows for the unit's record (bounded as the
// program takes it); "N/A" where the legacy firmware has no such setting.
struct SettingFieldText {
    ParamsCtl field;
    const char* label;
    std::string text;
};
SettingFieldText FieldTextOf(const SettingRow& row, const CDeviceParams& record, bool legacyFirmware);
// Whether the legacy firmware shows the setting as "N/A" and offers no choice of it.
bool NotAvailableUnderLegacy(const SettingRow& row);

// The text of a params set option's value as the setting's plain value, or nothing for a text that
// names no value a write keeps.
std::optional<int> ParseOptionValue(const SettingRow& row, std::string_view text);
