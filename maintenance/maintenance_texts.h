#pragma once

// The texts of the device parameter page, its dialog and the voice file page, as the user sees them.
namespace texts {
constexpr const char* kDeviceConfigCaption = "裝置參數查詢及設定";
constexpr const char* kConfigSettingCaption = "裝置參數設定";
constexpr const char* kWavUploadCaption = "語音檔上傳";

constexpr const char* kSetCaption = "設定";
constexpr const char* kRestartNote = "注意：設定參數後須重新關開裝置";
constexpr const char* kParamsSet = "參數設定完成";
constexpr const char* kParamsSetFailed = "參數設定失敗";
// Added below "參數設定失敗" when the write reached the unit but no answer confirmed it.
constexpr const char* kParamsMayHaveBeenWritten = "參數設定要求已送達裝置但未獲確認,設定可能已寫入裝置,請重新查詢確認";
constexpr const char* kNotAvailable = "N/A";
// OK in the parameter dialog while a box whose value is read from its item has none selected.
constexpr const char* kChooseItemFirst = "請選擇「%s」";
// OK with an identification code the unit cannot keep.
constexpr const char* kDeviceIdNotInCodePage = "裝置辨識碼含有裝置無法儲存的字元,請修改";
constexpr const char* kDeviceIdForbiddenCharacter = "裝置辨識碼不可含有控制字元或 , * $ 符號,請修改";

constexpr const char* kChooseVoiceFolder = "請選擇語音檔資料夾";
// The folder chooser refuses a folder whose name the system's 8-bit code page cannot carry: the
// code page's number and the folder.
constexpr const char* kFolderNotInCodePage =
    "資料夾名稱含有系統字碼頁 %u 無法表示的字元，請更改資料夾名稱或選擇其他資料夾：\n%s";
constexpr const char* kBrowseCaption = "...";
constexpr const char* kVoiceUploadCaption = "語音檔上傳";
constexpr const char* kFormatCaption = "格式化 flash　";  // ends in an ideographic space
constexpr const char* kVoiceSending = "%s　上傳中";
constexpr const char* kVoiceSent = "%s　上傳完成";
constexpr const char* kVoiceCount = "%d / %d";
constexpr const char* kVoiceFailed = " %s 上傳失敗，請格式化後重新上傳";
constexpr const char* kNoVoiceFiles = "選取的資料夾沒有語音檔案!!";
constexpr const char* kNoVoiceFolder = "請指定語音檔目錄";
constexpr const char* kVoiceDone = "語音檔上傳完成";
// "DBInfo.txt" could not be written: its path and the system's words.
constexpr const char* kListingNotWritten = "%s 無法寫入：%s";

// Voice files checked before the first one is sent: the heading, then one line per file refused.
constexpr const char* kVoiceFilesRefused = "下列語音檔無法上傳,沒有傳送任何檔案:";
constexpr const char* kVoiceRefusedLine = "%s：%s";  // name, why
constexpr const char* kVoiceNameNoId = "檔名不是 1 到 FFFF 的十六進位檔案編號";
constexpr const char* kVoiceNameTooLong = "檔名超過 49 個字元";
constexpr const char* kVoiceNameSameId = "與 %s 的檔案編號相同";
constexpr const char* kVoiceNameNotInCodePage = "檔名含有無法記錄的字元";
constexpr const char* kVoiceFileTooLarge = "檔案大於 2147483647 位元組";
// A voice file this computer could not read while it was sent: its full path and why.
constexpr const char* kVoiceFileUnreadable = " %s 讀取失敗：%s";
constexpr const char* kVoiceFileNotRegular = "不是一般檔案";
constexpr const char* kVoiceFileShrank = "檔案在上傳時被其他程式截短";

constexpr const char* kAskFormat = "程式將格式化裝置flash,裝置內所有資料將被刪除,請問是否格式化?";
constexpr const char* kFormatDone = "格式化完成";
constexpr const char* kFormatFailed = "格式化失敗,請稍後再試!";
// Added below "格式化失敗,請稍後再試!" when the format reached the unit but no answer confirmed it.
constexpr const char* kFormatMayHaveHappened =
    "格式化要求已送達裝置但未獲確認,裝置可能已被格式化,請重新更新資料庫並上傳語音檔";
}  // namespace texts
