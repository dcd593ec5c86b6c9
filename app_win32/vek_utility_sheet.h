#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_win32/power_hold_win32.h"
#include "app_win32/window_thread_call.h"
#include "shell/sheet_model.h"
#include "run/power_hold.h"
#include "run/sheet_state.h"

class CAboutDlg;
class CDeviceConfigDlg;
class CSerialComm;
class CUploadDBDlg;
class CWavUploadDlg;

// The main window: a property sheet with the update page and About and nothing else (no OK,
// Cancel, Apply or Help, the window cut off below its first page); in advanced mode the device
// parameter and voice file pages come between them. It owns the one serial link, carries the
// control lock every device operation takes, shows the transfer progress (WM_TRANSFER_PROGRESS
// from the transferring thread) and takes the port-number command from other programs
// (WM_COPYDATA). While a device operation runs the window cannot be closed, the computer does not
// go to sleep when idle and the session does not end without the user's word (DeviceWorkPowerRule).
//
// The sheet is modeless and Run is the program's message loop: closing the window leaves the loop,
// and the window's runs are then ended while the window keeps serving their calls, so the window's
// thread never waits on a worker that waits on it. The window's rules are the sheet model's
// (shell/sheet_model.h); the window carries them out as its SheetView.
class CVekUtilitySheet : private SheetView {
public:
    struct Options {
        std::string title;  // UTF-8
        bool advanced = false;  // the update page's hidden controls and the maintenance pages are shown
    };
    // Shows a message box and returns the answer (true for Yes; true for an OK box). Tests replace
    // it so that no box waits for a click.
    using MessageBoxFn = std::function<bool(const std::string& text, const std::string& caption, bool yesNo)>;

    // The executable's name without its extension: the caption of the application's message boxes,
    // and how --send finds the window.
    static std::string ApplicationTitle();
    // Marks the window among the top-level windows (a window property), for --send.
    static constexpr wchar_t kWindowMark[] = L"VekUtility.PortCommandWindow";
    // dwData of the port-number command in WM_COPYDATA.
    static constexpr ULONG_PTR kPortCommandId = 1;

    explicit CVekUtilitySheet(const Options& options);
    ~CVekUtilitySheet();
    CVekUtilitySheet(const CVekUtilitySheet&) = delete;
    CVekUtilitySheet& operator=(const CVekUtilitySheet&) = delete;

    // Makes the window, shown or not (tests); false when it could not be made.
    bool Create(bool visible = true);
    // The message loop until the window is closed; then the runs are ended and the window destroyed.
    void Run();
    // The window has been closed (Cancel pressed through WM_CLOSE or Esc), or never made.
    bool Ended() const;
    // Ends the window's runs and closes its dialogs, serving the window's calls meanwhile; then the
    // window no longer takes calls from workers.
    void Shutdown();
    // Handles the messages waiting for the window's thread; for tests that drive the window.
    static void PumpMessages();

    HWND Window() const { return m_hWnd; }
    WindowThreadCalls& Calls() { return m_calls; }
    ModalHold& Hold() { return m_hold; }
    SheetState& State() { return m_model.State(); }
    SheetModel& Model() { return m_model; }
    CSerialComm* Serial() { return m_pSerial.get(); }
    const DeviceWorkPowerRule& PowerRule() const { return m_powerRule; }
    const Win32PowerHold& PowerHold() const { return m_powerHold; }
    CUploadDBDlg& UploadPage() { return *m_pageUpload; }
    CAboutDlg& AboutPage() { return *m_pageAbout; }
    // The maintenance pages; null unless the program runs in advanced mode.
    CDeviceConfigDlg* ParamsPage() { return m_pageDeviceConfig.get(); }
    CWavUploadDlg* VoicePage() { return m_pageWavUpload.get(); }

    // The control lock of a maintenance page's run: FALSE when it starts, TRUE when it ends.
    void EnableControls(bool bEnable);
    // The update page's lock reaches the rest of the window.
    void LockSheet(bool enable);
    // The close box alone, given back by a run that ends.
    void SetCloseBoxEnabled(bool enable);
    // Brings the update page to the front once no device run is going any more (after a
    // successful parameter set, whose update run that page then starts). Does not wait.
    void ShowUpdatePageWhenIdle();
    // A device operation runs: the lock is on, or a run has started.
    bool Busy() const;

    // WM_TRANSFER_PROGRESS, on the window's thread: done of total bytes of the file being sent.
    void OnTransferProgress(std::int64_t done, std::int64_t total);
    // WM_COPYDATA with dwData 1: "path,port" in the ANSI code page, with its zero byte in at most
    // 260 bytes or without it in at most 259. The ports are scanned afresh; a well-formed command
    // for a listed port selects that port, makes the file the database of the next update and
    // starts that update as the Update button would. Refused (false, nothing started): malformed
    // or over-long data, a port number no listed port has, and any command while a device
    // operation runs. True only when the update has started.
    bool OnCopyData(const COPYDATASTRUCT& data);
    // WM_DEVICECHANGE: a port or another device came or went. The port list is scanned again a
    // moment later, once the system has set the device up, and again when it has surely settled;
    // a change during a run is taken in once the run has ended.
    void OnDeviceChange(WPARAM event, LPARAM data);

    bool ShowMessageBox(const std::string& text, const std::string& caption, bool yesNo);
    void SetMessageBoxFn(MessageBoxFn show) { m_showMessageBox = std::move(show); }
    // The dialogs that take their keys from the message loop (the wait and replug dialogs).
    std::vector<HWND> ModelessDialogs() const;

private:
    // SheetView
    bool RunActive() const override;
    void LockUpdatePage(bool enable) override;
    void EnableMaintenancePages(bool enable) override;
    void EnableCloseBox(bool enable) override;
    void ShowUpdatePage() override;
    void LookAgainLater() override;
    void ShowTransferProgress(SheetPage page, std::int64_t done, std::int64_t total) override;
    std::optional<std::filesystem::path> CommandFile(const std::string& bytes) override;
    void RefreshPorts() override;
    bool SelectPortNumber(int n) override;
    std::vector<std::string> ListedPorts() override;
    void StartUpdateWith(const std::filesystem::path& dbFile) override;

    static int CALLBACK SheetCallback(HWND window, UINT message, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void FitToFirstPage();
    void CloseDialogs();
    void WatchPorts();
    void StopWatchingPorts();
    void LookAtPorts();

    const Options m_options;
    std::unique_ptr<CSerialComm> m_pSerial;
    SheetModel m_model;
    WindowThreadCalls m_calls;
    // The hold outlives the rule, which gives it up when the window goes during device work.
    Win32PowerHold m_powerHold;
    DeviceWorkPowerRule m_powerRule{m_powerHold};
    ModalHold m_hold;
    MessageBoxFn m_showMessageBox;
    HWND m_hWnd = nullptr;
    bool m_bShutDown = false;
    HDEVNOTIFY m_hPortNotify = nullptr;  // COM port arrivals and removals
    bool m_bPortsStale = false;
    // The pages, in the order of their tabs; the maintenance pages only in advanced mode. They share
    // the update page's worker: the window runs one device run at a time, whichever page starts it.
    std::unique_ptr<CUploadDBDlg> m_pageUpload;
    std::unique_ptr<CDeviceConfigDlg> m_pageDeviceConfig;
    std::unique_ptr<CWavUploadDlg> m_pageWavUpload;
    std::unique_ptr<CAboutDlg> m_pageAbout;
};
