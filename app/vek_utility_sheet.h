#pragma once
#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

#include "shell/sheet_model.h"
#include "shell/port_command.h"
#include "run/power_hold.h"
#include "run/sheet_state.h"

class CAboutDlg;
class CDeviceConfigDlg;
class CSerialComm;
class CUploadDBDlg;
class CWavUploadDlg;
class PortCommandServer;
class QTabWidget;

// The main window: two tabs, the update page and About, and nothing else (no OK, Cancel, Apply or
// Help); in advanced mode the device parameter and voice file pages come between them. It owns the
// one serial link, carries the control lock every device operation takes, shows the transfer
// progress and takes the port-number command from other programs. While a device operation runs
// the window cannot be closed, and the computer is kept from sleeping and shutting down
// (DeviceWorkPowerRule). The window's rules are the sheet model's (shell/sheet_model.h); the
// window carries them out as its SheetView.
class CVekUtilitySheet : public QDialog, private SheetView {
    Q_OBJECT
public:
    struct Options {
        QString title;
        bool advanced = false;  // the update page's hidden controls and the maintenance pages are shown
        QString commandServerName;  // the local socket of the port-number command; empty: none
        // What holds the system during device work; null: the platform's (app/system_power_hold.h).
        SystemPowerHold* powerHold = nullptr;
    };

    explicit CVekUtilitySheet(const Options& options, QWidget* parent = nullptr);
    ~CVekUtilitySheet() override;

    // The control lock of a maintenance page's run: FALSE when it starts, TRUE when it ends.
    void EnableControls(bool bEnable);
    // The update page's lock reaches the rest of the window.
    void LockSheet(bool enable);
    // Called from the transferring thread after each acknowledged frame; returns once shown.
    void OnTransferProgress(std::int64_t done, std::int64_t total);
    // The port-number command: the message with its zero byte. The ports are scanned afresh; a
    // well-formed command for a listed port sets the database file, selects the port and starts
    // an update as a press of the Update button would; the answer says whether it started.
    // Refused, with the reason, nothing started: malformed or over-long data, a port number no
    // listed port has, and any command while a device operation runs.
    PortCommandAnswer OnCopyData(const QByteArray& message);

    // The close box alone, given back by a run that ends.
    void SetCloseBoxEnabled(bool enable);
    // Brings the update page to the front once no device run is going any more (after a
    // successful parameter set, whose update run that page then starts). Does not wait.
    void ShowUpdatePageWhenIdle();
    // A device operation runs: the lock is on, or a run has started.
    bool Busy() const;
    SheetState& State() { return m_model.State(); }
    SheetModel& Model() { return m_model; }
    const DeviceWorkPowerRule& PowerRule() const { return *m_powerRule; }

    CUploadDBDlg& UploadPage() { return *m_pageUpload; }
    CAboutDlg& AboutPage() { return *m_pageAbout; }
    // The maintenance pages; null unless the program runs in advanced mode.
    CDeviceConfigDlg* ParamsPage() { return m_pageDeviceConfig; }
    CWavUploadDlg* VoicePage() { return m_pageWavUpload; }
    QTabWidget& Tabs() { return *m_tabs; }
    CSerialComm* Serial() { return m_pSerial.get(); }
    // The name the port-number command is served under; empty when not serving.
    QString CommandServerName() const;

public slots:
    void done(int result) override;
    // The session ends (SIGTERM, SIGINT, SIGHUP): the window closes as closing it does, also while
    // a device operation runs. The runs are cancelled and no longer served, open message boxes and
    // dialogs are closed unanswered, and the window closes once the runs have cleaned up and
    // returned. Returns at once: it may be called from inside a message box a run waits on.
    void CloseForSessionEnd();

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

    void FitToFirstPage();
    void ShutdownPages();
    void CloseWhenRunsHaveEnded();

    std::unique_ptr<CSerialComm> m_pSerial;
    SheetModel m_model;
    // The rule goes first, giving up a hold it has, then the platform's hold it used.
    std::unique_ptr<SystemPowerHold> m_ownPowerHold;
    std::unique_ptr<DeviceWorkPowerRule> m_powerRule;
    QTabWidget* m_tabs = nullptr;
    CUploadDBDlg* m_pageUpload = nullptr;
    CAboutDlg* m_pageAbout = nullptr;
    // Built and added as tabs only in advanced mode. They share the update page's worker: the
    // window runs one device run at a time, whichever page starts it.
    CDeviceConfigDlg* m_pageDeviceConfig = nullptr;
    CWavUploadDlg* m_pageWavUpload = nullptr;
    PortCommandServer* m_commandServer = nullptr;
    bool m_bEndingSession = false;
};
