// The dialog templates (resource.h) and the runs' control enums name the same controls: a change
// on one side that the other misses fails the build here.
#include "app_win32/resource.h"
#include "maintenance/config_setting_model.h"
#include "maintenance/device_params_view.h"
#include "maintenance/voice_upload_view.h"
#include "update/update_view.h"

namespace {

// Compares a scoped enum value with a resource id. The template lets one helper serve every
// control enum, and because it is constexpr it can run inside static_assert.
template <typename Id>
constexpr bool Same(Id id, int resourceId)
{
    // The cast is needed because scoped enums do not convert implicitly. An enumerator whose
    // underlying value differs from the macro makes the result false.
    return static_cast<int>(id) == resourceId;
}

// A mismatch fails compilation, but the single && chain does not say which pair differs; splitting
// the terms into separate asserts shows which one it is. These are the update page's controls
// (Ctl).
static_assert(Same(Ctl::Port, IDC_PORT) && Same(Ctl::Update, IDC_UPDATE) && Same(Ctl::DbUpload, IDC_DB_UPLOAD) &&
              Same(Ctl::Browse, IDC_BROWSE) && Same(Ctl::Progress, IDC_PROGRESS) && Same(Ctl::DbCheck, IDC_DB_CHECK) &&
              Same(Ctl::DbVersion, IDC_DB_VERSION) && Same(Ctl::SpareStatus, IDC_SPARE_STATUS) &&
              Same(Ctl::ClearPoi, IDC_CLEAR_POI) && Same(Ctl::DeviceId, IDC_DEVICE_ID) && Same(Ctl::Query, IDC_QUERY) &&
              Same(Ctl::DbFileLabel, IDC_DB_FILE) && Same(Ctl::RegionCombo, IDC_REGION_COMBO) &&
              Same(Ctl::Status, IDC_STATUS) && Same(Ctl::ProgressText, IDC_PROGRESS_TEXT) &&
              Same(Ctl::FwVersion, IDC_FW_VERSION) && Same(Ctl::DbOnly, IDC_DB_ONLY) && Same(Ctl::Region, IDC_REGION) &&
              Same(Ctl::OfferedDbVersion, IDC_OFFERED_DB_VERSION) && Same(Ctl::SkipCurrent, IDC_SKIP_CURRENT));

// The device parameter page's controls (ParamsCtl). CDeviceConfigDlg::Control passes these values
// straight to GetDlgItem, so a wrong value would find another control or none.
static_assert(Same(ParamsCtl::Query, IDC_PARAMS_QUERY) && Same(ParamsCtl::SecondFirmware, IDC_SECOND_FIRMWARE) &&
              Same(ParamsCtl::MainFirmware, IDC_MAIN_FIRMWARE) && Same(ParamsCtl::DeviceId, IDC_PARAMS_DEVICE_ID) &&
              Same(ParamsCtl::UtcOffset, IDC_UTC_OFFSET) && Same(ParamsCtl::FunctionType, IDC_FUNCTION_TYPE) &&
              Same(ParamsCtl::PoiCount, IDC_POI_COUNT) && Same(ParamsCtl::Set, IDC_PARAMS_SET) &&
              Same(ParamsCtl::AmMode, IDC_AM_MODE) && Same(ParamsCtl::AmSpeedLimit, IDC_AM_SPEED_LIMIT) &&
              Same(ParamsCtl::CameraSpeedLimit, IDC_CAMERA_SPEED_LIMIT) &&
              Same(ParamsCtl::SpeedCompensation, IDC_SPEED_COMPENSATION) &&
              Same(ParamsCtl::RoadAlert, IDC_ROAD_ALERT) && Same(ParamsCtl::CriticalAlert, IDC_CRITICAL_ALERT) &&
              Same(ParamsCtl::AlarmHour, IDC_ALARM_HOUR) && Same(ParamsCtl::AlarmMinute, IDC_ALARM_MINUTE) &&
              Same(ParamsCtl::DbVersion, IDC_PARAMS_DB_VERSION));

// The voice upload page's controls (VoiceCtl), kept equal to the IDC_ values of its dialog
// template.
static_assert(Same(VoiceCtl::Status, IDC_VOICE_STATUS) && Same(VoiceCtl::Format, IDC_FORMAT) &&
              Same(VoiceCtl::FilesProgress, IDC_FILES_PROGRESS) && Same(VoiceCtl::FileProgress, IDC_FILE_PROGRESS) &&
              Same(VoiceCtl::Spare, IDC_VOICE_SPARE) && Same(VoiceCtl::Browse, IDC_VOICE_BROWSE) &&
              Same(VoiceCtl::Upload, IDC_VOICE_UPLOAD) && Same(VoiceCtl::Count, IDC_VOICE_COUNT));

// The config setting dialog's boxes. CConfigSettingDlg casts these values to control ids for
// GetDlgItem and SendDlgItemMessageW, so each one must equal the combo box's IDC_SET_ id.
static_assert(Same(SettingBox::AmMode, IDC_SET_AM_MODE) && Same(SettingBox::Utc, IDC_SET_UTC) &&
              Same(SettingBox::AmSpeedLimit, IDC_SET_AM_SPEED_LIMIT) &&
              Same(SettingBox::CameraSpeedLimit, IDC_SET_CAMERA_SPEED_LIMIT) &&
              Same(SettingBox::SpeedCompensation, IDC_SET_SPEED_COMPENSATION) &&
              Same(SettingBox::RoadAlert, IDC_SET_ROAD_ALERT) && Same(SettingBox::AlarmHour, IDC_SET_ALARM_HOUR) &&
              Same(SettingBox::FunctionType, IDC_SET_FUNCTION_TYPE) &&
              Same(SettingBox::AlarmMinute, IDC_SET_ALARM_MINUTE) &&
              Same(SettingBox::CriticalAlert, IDC_SET_CRITICAL_ALERT));

}  // namespace
