#pragma once

// The texts of the update page and its runs, as the user sees them.
namespace texts {
constexpr const char* kUpdateCaption = "更新資料庫";  // string 104
constexpr const char* kWaitCaption = "請稍候";  // the wait dialog's caption
constexpr const char* kDbCheckCaption = "DB 檢查";  // string 106
constexpr const char* kUpdatingCaption = "更新中";
constexpr const char* kClearPoiCaption = "清除自訂座標點";
constexpr const char* kQueryCaption = "查詢";
constexpr const char* kErrorCaption = "錯誤";
constexpr const char* kVekCaption = "Vek Utility";
// The box with the system's own words for a file error (a transfer's read error, a listing that
// cannot be written).
constexpr const char* kSystemErrorCaption = "Error";

constexpr const char* kCannotOpenPort = "無法連結裝置，請重試";
constexpr const char* kCannotLink = "無法連結裝置,請確認是否選擇到正確通訊埠或請檢查機器";
constexpr const char* kDeviceIdFailed = "裝置識別碼查詢失敗,請重試!!";
constexpr const char* kDbVersionFailed = "DB版本查詢失敗,請重試!!";
constexpr const char* kPoiCleared = "POI清除完成,請重新啟動裝置!";
constexpr const char* kPoiClearFailed = "POI清除失敗,請稍後再試!";
constexpr const char* kAskClearPoi = "程式將刪除裝置內POI資料,請問是否刪除?";

constexpr const char* kReadingFiles = "讀取裝置檔案資料,";
constexpr const char* kReadingDbInfo = "讀取資料庫版本資訊,";
constexpr const char* kCheckingOnline = "檢查網路更新,";
constexpr const char* kHttpError = "HTTP 錯誤，錯誤碼:%d";

constexpr const char* kChooseFileFirst = "請先選擇檔案！！";
constexpr const char* kPreparing = "SCDB處理中, 請等待";
constexpr const char* kBadDatabase = "測速照相資料庫格式錯誤";
constexpr const char* kDatabaseFileError = "測速照相資料庫檔案讀寫失敗";
constexpr const char* kDeleteFailed = "刪除DB失敗,請重試!!";
// Added on a line of its own below the failure's message when the request reached the unit but
// no answer confirmed it in time: the unit may have done it all the same.
constexpr const char* kDeleteMayHaveHappened =
    "刪除要求已送達裝置但未獲確認,裝置內的測速照相資料庫可能已不完整,請重新更新!!";
constexpr const char* kPoiClearMayHaveHappened = "清除要求已送達裝置但未獲確認,裝置內的POI資料可能已被刪除!";
// The database the user gave: a path that is no regular file (a folder, a pipe, a device) or
// cannot be opened; refused before the unit's port is opened. %s: the path, the reason.
constexpr const char* kDatabaseNotAFile = "%s 不是一般檔案,無法作為測速照相資料庫 (%s)";
constexpr const char* kDatabaseCannotOpen = "無法讀取測速照相資料庫檔案 %s (%s)";
// A work file of the run (its folder, a piece, Index.bin, the download) cannot be made on this
// computer: the disk, not the unit. %s: the file, the reason.
constexpr const char* kWorkFileFailed = "無法寫入本機工作檔 %s (%s),請檢查磁碟空間及資料夾權限;裝置內的資料未被更動";
constexpr const char* kSendingFF00 = "FF00.bin 上傳中, 請等待";
constexpr const char* kSendingFF01 = "FF01.bin 上傳中, 請等待";
constexpr const char* kSendingFF02 = "FF02.bin 上傳中, 請等待";
constexpr const char* kUploadDone = "測試照像資料庫上傳完成";
constexpr const char* kUploadFailed = "DB 上傳失敗,請重試,請洽經銷商";
constexpr const char* kUpdateSucceeded = "更新成功，請拔除主機！";
// Why the computer may not sleep, log off or shut down while device work runs (the system shows it
// to the user who tries).
constexpr const char* kDeviceWorkReason = "更新中…";
constexpr const char* kCloseMessage = "Close";  // the page's own close, after saving the settings
}  // namespace texts
