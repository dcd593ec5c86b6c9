#pragma once
// The texts of the Win32 dialogs, by control id: each dialog's caption and the words of its labels,
// buttons, check boxes and group boxes come from the catalogue in the chosen language when the
// dialog is made. The templates (dialogs.rc) keep the Traditional-Chinese words, which are the
// catalogue's own; tests/text/dialog_templates_test.cpp holds the two together. Without a windows
// header, so that the Linux tests read the same tables.
#include <cstddef>
#include <span>

#include "app_win32/resource.h"
#include "text/catalogue.h"

// The standard buttons' ids, as the windows header gives them.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

struct ControlText {
    int control;
    const char* controlName;  // as resource.h names it
    TextId text;
};

struct DialogTexts {
    int dialog;
    const char* dialogName;  // as resource.h names it
    bool hasCaption;
    TextId caption;
    std::span<const ControlText> controls;
};

#define VEK_CONTROL_TEXT(id, text) \
    ControlText                    \
    {                              \
        id, #id, TextId::text      \
    }

inline constexpr ControlText kUpdatePageTexts[] = {
    VEK_CONTROL_TEXT(IDC_UPDATE, UpdateButtonLabel),
    VEK_CONTROL_TEXT(IDC_DB_UPLOAD, DbUploadLabel),
    VEK_CONTROL_TEXT(IDC_QUERY_GROUP, VersionQueryGroup),
    VEK_CONTROL_TEXT(IDC_DB_VERSION_LABEL, DbVersionLabel),
    VEK_CONTROL_TEXT(IDC_BROWSE, BrowseCaption),
    VEK_CONTROL_TEXT(IDC_CLEAR_POI, ClearPoiCaption),
    VEK_CONTROL_TEXT(IDC_QUERY, QueryCaption),
    VEK_CONTROL_TEXT(IDC_PORT_GROUP, PortGroup),
    VEK_CONTROL_TEXT(IDC_DB_CHECK, CameraDbCheckLabel),
    VEK_CONTROL_TEXT(IDC_VOICE_DIR, BrowseCaption),
    VEK_CONTROL_TEXT(IDC_VOICE_DIR_LABEL, VoiceFolderLabel),
    VEK_CONTROL_TEXT(IDC_DB_PATH_LABEL, DbFileLabel),
    VEK_CONTROL_TEXT(IDC_SERIAL_LABEL, SerialLabel),
    VEK_CONTROL_TEXT(IDC_FW_VERSION_LABEL, FwVersionLabel),
    VEK_CONTROL_TEXT(IDC_UPDATE_GROUP, DbUpdateGroup),
    VEK_CONTROL_TEXT(IDC_REGION_CHOICE_LABEL, RegionChoiceLabel),
    VEK_CONTROL_TEXT(IDC_DB_ONLY, DbOnlyLabel),
    VEK_CONTROL_TEXT(IDC_REGION_LABEL, DbRegionLabel),
    VEK_CONTROL_TEXT(IDC_PORT_LABEL, PortLabel),
    VEK_CONTROL_TEXT(IDC_SKIP_CURRENT, SkipCurrentCheck),
    VEK_CONTROL_TEXT(IDC_OFFERED_DB_VERSION_LABEL, OfferedDbVersionLabel),
};

inline constexpr ControlText kReplugTexts[] = {
    VEK_CONTROL_TEXT(IDOK, OkCaption),
    VEK_CONTROL_TEXT(IDC_REPLUG_HINT, ReplugHint),
};

inline constexpr ControlText kDeviceConfigTexts[] = {
    VEK_CONTROL_TEXT(IDC_SECOND_FIRMWARE_LABEL, FieldSecondFirmware),
    VEK_CONTROL_TEXT(IDC_MAIN_FIRMWARE_LABEL, FieldMainFirmware),
    VEK_CONTROL_TEXT(IDC_PARAMS_DEVICE_ID_LABEL, FieldDeviceId),
    VEK_CONTROL_TEXT(IDC_UTC_OFFSET_LABEL, FieldUtcOffset),
    VEK_CONTROL_TEXT(IDC_FUNCTION_TYPE_LABEL, FieldFunctionType),
    VEK_CONTROL_TEXT(IDC_AM_MODE_LABEL, FieldAmMode),
    VEK_CONTROL_TEXT(IDC_AM_SPEED_LIMIT_LABEL, FieldAmSpeedLimit),
    VEK_CONTROL_TEXT(IDC_CAMERA_SPEED_LIMIT_LABEL, FieldCameraSpeedLimit),
    VEK_CONTROL_TEXT(IDC_SPEED_COMPENSATION_LABEL, FieldSpeedCompensation),
    VEK_CONTROL_TEXT(IDC_POI_COUNT_LABEL, FieldPoiCount),
    VEK_CONTROL_TEXT(IDC_ROAD_ALERT_LABEL, FieldRoadAlert),
    VEK_CONTROL_TEXT(IDC_CRITICAL_ALERT_LABEL, FieldCriticalAlert),
    VEK_CONTROL_TEXT(IDC_ALARM_HOUR_LABEL, FieldAlarmHour),
    VEK_CONTROL_TEXT(IDC_ALARM_MINUTE_LABEL, FieldAlarmMinute),
    VEK_CONTROL_TEXT(IDC_PARAMS_DB_VERSION_LABEL, FieldDbVersion),
    VEK_CONTROL_TEXT(IDC_RESTART_NOTE, RestartNote),
    VEK_CONTROL_TEXT(IDC_PARAMS_QUERY, QueryCaption),
    VEK_CONTROL_TEXT(IDC_PARAMS_SET, SetCaption),
};

inline constexpr ControlText kConfigSettingTexts[] = {
    VEK_CONTROL_TEXT(IDC_SET_DEVICE_ID_LABEL, FieldDeviceId),
    VEK_CONTROL_TEXT(IDC_SET_UTC_LABEL, BoxUtcOffset),
    VEK_CONTROL_TEXT(IDC_SET_FUNCTION_TYPE_LABEL, FieldFunctionType),
    VEK_CONTROL_TEXT(IDC_SET_SPEED_COMPENSATION_LABEL, BoxSpeedCompensation),
    VEK_CONTROL_TEXT(IDC_SET_AM_MODE_LABEL, FieldAmMode),
    VEK_CONTROL_TEXT(IDC_SET_AM_SPEED_LIMIT_LABEL, FieldAmSpeedLimit),
    VEK_CONTROL_TEXT(IDC_SET_CAMERA_SPEED_LIMIT_LABEL, FieldCameraSpeedLimit),
    VEK_CONTROL_TEXT(IDC_SET_ROAD_ALERT_LABEL, FieldRoadAlert),
    VEK_CONTROL_TEXT(IDC_SET_ALARM_HOUR_LABEL, FieldAlarmHour),
    VEK_CONTROL_TEXT(IDC_SET_ALARM_MINUTE_LABEL, FieldAlarmMinute),
    VEK_CONTROL_TEXT(IDC_SET_CRITICAL_ALERT_LABEL, FieldCriticalAlert),
    VEK_CONTROL_TEXT(IDOK, OkCaption),
    VEK_CONTROL_TEXT(IDCANCEL, CancelCaption),
};

inline constexpr ControlText kVoicePageTexts[] = {
    VEK_CONTROL_TEXT(IDC_VOICE_BROWSE, BrowseCaption),
    VEK_CONTROL_TEXT(IDC_VOICE_UPLOAD, VoiceUploadCaption),
    VEK_CONTROL_TEXT(IDC_FORMAT, FormatCaption),
};

#undef VEK_CONTROL_TEXT

// The replug dialog has no caption.
inline constexpr DialogTexts kDialogTexts[] = {
    {IDD_UPLOAD_DB, "IDD_UPLOAD_DB", true, TextId::UpdatePageTitle, kUpdatePageTexts},
    {IDD_ABOUT, "IDD_ABOUT", true, TextId::AboutPageTitle, {}},
    {IDD_WAIT, "IDD_WAIT", true, TextId::WaitCaption, {}},
    {IDD_USB, "IDD_USB", false, TextId::OkCaption, kReplugTexts},
    {IDD_DEVICE_CONFIG, "IDD_DEVICE_CONFIG", true, TextId::DeviceConfigCaption, kDeviceConfigTexts},
    {IDD_CONFIG_SETTING, "IDD_CONFIG_SETTING", true, TextId::ConfigSettingCaption, kConfigSettingTexts},
    {IDD_WAV_UPLOAD, "IDD_WAV_UPLOAD", true, TextId::WavUploadCaption, kVoicePageTexts},
};

// The texts of one dialog template; null for a template without any.
inline const DialogTexts* DialogTextsOf(int dialog)
{
    for (const DialogTexts& texts : kDialogTexts) {
        if (texts.dialog == dialog) {
            return &texts;
        }
    }
    return nullptr;
}
