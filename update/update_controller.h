#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "update/device_file_entry.h"
#include "update/settings.h"
#include "update/update_view.h"

class CSerialComm;

// The update page's behaviour without its window: the update, POI-clear and query runs, the
// online download, the upload run with its replug-and-retry, the port combo and the settings
// file. The page's handlers (On...) are called on the window's thread; the runs go on worker
// threads of their own and reach the window only through the view.
class UpdateController {
public:
    UpdateController(UpdateView& view, CSerialComm* serial);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // Page handlers.
    void OnInitDialog();
    void OnShowWindow(bool show);
    void OnBnClickedUpdate();
    // The identification of an update run, ending before the download (command line "info").
    void StartIdentifyRun();
    void OnBnClickedDbUpload();
    void OnBnClickedClearPoi();
    void OnBnClickedQuery();
    void OnBnClickedDbOnly();
    void OnCbnDropdownPort();
    void OnCbnSelchangePort();
    void OnClose();
    void LoadSettings();
    void SaveSettings();
    void SelectPortNumber(int n);
    void EnableActionButtons(bool enable);

    // The sheet's control lock and its transfer progress display, for this page.
    void EnableControls(bool enable);
    void OnTransferProgress(int done, int total);

    // A database file chosen by the user (browse button, the port-number command, --file): the
    // update uploads it instead of downloading one. An empty path goes back to downloading.
    void SetGivenDbFile(const std::filesystem::path& file);
    std::filesystem::path DbFile() const;
    // Overrides the update server of the settings file (command line).
    void SetUpdateServer(const UpdateServerSettings& server);

    // Blocks until no run is going on any more (command line, tests, shutdown). On the window's
    // thread the view must first stop waiting for that thread (its calls return at once), or a
    // worker blocked in a view call would never finish.
    void WaitUntilIdle();
    // True when the last upload run ended with the unit updated.
    bool LastUploadSucceeded() const { return m_bUploadSucceeded; }
    // What the last listing found for a database file (0xFF00, 0xFF01, 0xFF02).
    DeviceFileEntry ListedFile(std::uint32_t id) const;

    // Shared with the sheet and the other pages.
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bStartOnShow{false};
    std::atomic<bool> m_bDbUploadActive{false};
    std::atomic<bool> m_bBusy{false};  // the sheet's busy flag
    std::atomic<bool> m_bLegacyFirmware{false};  // the sheet's copy, read by the parameter pages

private:
    // Device run.
    void StartUpdateRun(bool identifyOnly);
    void StartConnectThread();
    void ConnectDevice();
    void RunSteps();
    void ReadDeviceFiles();
    void ReadFirmwareVersion();
    void ReadDbInfo(const std::string& baseCaption);
    bool ReadDbVersion(bool checkFiles);
    void ClearPoi();
    void EndRun();
    bool OpenSelectedPort();

    // Online step and upload run.
    bool CheckOnlineUpdate(const std::string& baseCaption);
    void StartUploadThread();
    void RunUpload();
    bool UploadDatabase();
    bool PreparePieces();
    bool DeleteDeviceFiles();
    void BuildIndexFileIfAsked();
    void FinishUpload();
    bool ReplugAndRetry();
    void DeletePieces();

    void Lock() { EnableControls(false); }
    void Unlock() { EnableControls(true); }
    void EnableRunControls(bool enable);
    void ApplicationMessage(const std::string& text);
    std::string SelectedPortText();
    void SetDbFile(const std::filesystem::path& file);
    void StartWorker(std::thread& slot, void (UpdateController::*body)());

    UpdateView& m_view;
    CSerialComm* m_pSerial;

    std::atomic<bool> m_bUpdateRun{false};
    std::atomic<bool> m_bIdentifyOnly{false};
    std::atomic<DeviceFileEntry> m_listed00{};
    std::atomic<DeviceFileEntry> m_listed01{};
    std::atomic<DeviceFileEntry> m_listed02{};
    std::atomic<bool> m_bClearPoiRun{false};
    std::atomic<bool> m_bLegacyFw{false};
    std::atomic<bool> m_bSmallPackets{false};
    std::atomic<bool> m_bIndexFile{false};
    std::atomic<bool> m_bRegionQuery{false};
    std::atomic<bool> m_bUploadSucceeded{false};
    std::atomic<DeviceFileEntry> m_ff00{};
    std::atomic<DeviceFileEntry> m_ff01{};
    std::atomic<DeviceFileEntry> m_ff02{};
    std::atomic<int> m_nListIndex{1};

    mutable std::mutex m_stateMutex;  // guards the strings and paths below
    std::filesystem::path m_strDbFile;
    std::filesystem::path m_givenDbFile;
    bool m_bDbFileDownloaded = false;
    std::string m_strPort;
    std::string m_szDeviceId;
    std::optional<UpdateServerSettings> m_serverOverride;
    // Upload thread only.
    std::filesystem::path m_szFF00Path;
    std::filesystem::path m_szFF01Path;
    std::filesystem::path m_szFF02Path;

    std::mutex m_threadMutex;
    std::thread m_connectThread;
    std::thread m_uploadThread;
    std::vector<std::thread> m_retiredThreads;
};
