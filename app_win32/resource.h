// Resource ids of VekUtility.exe: dialog templates, controls and strings. Included by the .rc file
// and by the C++ sources, whose control enums (Ctl, ParamsCtl, VoiceCtl, SettingBox) carry the same
// numbers; control_ids.cpp checks that they agree.
#pragma once

// Labels that no code touches.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Dialog templates.
#define IDD_ABOUT 100
#define IDD_WAIT 131
#define IDD_UPLOAD_DB 132
#define IDD_DEVICE_CONFIG 133
#define IDD_CONFIG_SETTING 137
#define IDD_WAV_UPLOAD 139
#define IDD_USB 141

// Strings: the Update button's captions.
#define IDS_UPDATE 104
#define IDS_DB_CHECK 106

// Update page (132).
#define IDC_PORT 1000
#define IDC_UPDATE 1001
#define IDC_DB_UPLOAD 1002
#define IDC_BROWSE 1047
#define IDC_PORT_GROUP 1049
#define IDC_PROGRESS 1051
#define IDC_DB_CHECK 1056
#define IDC_DB_VERSION_LABEL 1063
#define IDC_DB_VERSION 1064
#define IDC_SPARE_STATUS 1065
#define IDC_CLEAR_POI 1067
#define IDC_DEVICE_ID 1116
#define IDC_QUERY 1117
#define IDC_VOICE_DIR 1119
#define IDC_VOICE_DIR_LABEL 1120
#define IDC_DB_PATH_LABEL 1121
#define IDC_SERIAL_LABEL 1122
#define IDC_FW_VERSION_LABEL 1123
#define IDC_REGION_LABEL 1124
#define IDC_DB_FILE 1137
#define IDC_QUERY_GROUP 1138
#define IDC_UPDATE_GROUP 1139
#define IDC_UNUSED_FRAME 1140
#define IDC_REGION_CHOICE_LABEL 1141
#define IDC_REGION_COMBO 1142
#define IDC_STATUS 1143
#define IDC_PROGRESS_TEXT 1144
#define IDC_FW_VERSION 1146
#define IDC_DB_ONLY 1147
#define IDC_REGION 1148
#define IDC_PORT_LABEL 1149

// About page (100).
#define IDC_VERSION_LINE 1118

// Wait dialog (131).
#define IDC_WAIT_BAR 1045

// Replug dialog (141).
#define IDC_REPLUG_HINT 1121
#define IDC_REPLUG_PROMPT 1134

// Device parameter page (133).
#define IDC_PARAMS_QUERY 1010
#define IDC_SECOND_FIRMWARE 1011
#define IDC_MAIN_FIRMWARE 1014
#define IDC_PARAMS_DEVICE_ID 1016
#define IDC_UTC_OFFSET 1018
#define IDC_FUNCTION_TYPE 1024
#define IDC_POI_COUNT 1026
#define IDC_PARAMS_SET 1027
#define IDC_AM_MODE 1028
#define IDC_AM_SPEED_LIMIT 1029
#define IDC_CAMERA_SPEED_LIMIT 1030
#define IDC_SPEED_COMPENSATION 1031
#define IDC_ROAD_ALERT 1033
#define IDC_CRITICAL_ALERT 1034
#define IDC_ALARM_HOUR 1037
#define IDC_ALARM_MINUTE 1038
#define IDC_RESTART_NOTE 1058
#define IDC_PARAMS_DB_VERSION 1064

// Device parameter dialog (137): the edit and the ten boxes.
#define IDC_SET_DEVICE_ID 1016
#define IDC_SET_AM_MODE 1029
#define IDC_SET_UTC 1030
#define IDC_SET_AM_SPEED_LIMIT 1031
#define IDC_SET_CAMERA_SPEED_LIMIT 1032
#define IDC_SET_SPEED_COMPENSATION 1039
#define IDC_SET_ROAD_ALERT 1051
#define IDC_SET_ALARM_HOUR 1053
#define IDC_SET_FUNCTION_TYPE 1054
#define IDC_SET_ALARM_MINUTE 1055
#define IDC_SET_CRITICAL_ALERT 1058

// Voice file page (139).
#define IDC_VOICE_STATUS 1034
#define IDC_FORMAT 1036
#define IDC_FILES_PROGRESS 1046
#define IDC_FILE_PROGRESS 1051
#define IDC_VOICE_SPARE 1057
#define IDC_VOICE_BROWSE 1060
#define IDC_VOICE_UPLOAD 1061
#define IDC_VOICE_COUNT 1062
