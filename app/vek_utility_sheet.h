#pragma once
#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

#include "update/port_command.h"
#include "update/power_hold.h"
#include "update/sheet_state.h"

class CAboutDlg;
class CDeviceConfigDlg;
class CSerialComm;
class CUploadDBDlg;
class CWavUploadDlg;
class PortCommandServer;
class QTabWidget;

// The main window: two tabs, the update page and "關於", and nothing else (no OK, Cancel, Apply or
// Help); in advanced mode the device parameter and voice file pages come between them. It owns the
// one serial link, carries the control lock every device operation takes, shows the transfer
// progress and takes the port-number command from other programs. While a device operation runs
// the window cannot be closed, and the computer is kept from sleeping and shutting down
// (DeviceWorkPowerRule).
class CVekUtilitySheet : public QDialog {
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

    // The control lock: FALSE when a device operation starts, TRUE when it ends.
    void EnableControls(bool bEnable);
    // Called from the transferring thread after each acknowledged frame; returns once shown.
    void OnTransferProgress(std::int64_t done, std::int64_t total);
    // The port-number command: the message with its zero byte. The ports are scanned afresh; a
    // well-formed command for a listed port sets the database file and selects the port, and
    // starts an update as a press of the Update button would, once control is back in the event
    // loop. Refused, with the reason, nothing started: malformed or over-long data, a port number
    // no listed port has, and any command while a device operation runs or another command is
    // about to start.
    PortCommandAnswer OnCopyData(const QByteArray& message);

    // The close box; every page's lock and unlock comes here, so the power rule hears of the
    // control lock here too.
    void SetCloseBoxEnabled(bool enable);
    // The maintenance pages' action buttons, for the control lock.
    void EnableMaintenancePages(bool enable);
    // Brings the update page to the front once no device run is going any more (after a
    // successful parameter set, whose update run that page then starts). Does not wait.
    void ShowUpdatePageWhenIdle();
    // A device operation runs: the lock is on, or a run has started.
    bool Busy() const;
    SheetState& State() { return m_state; }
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitToFirstPage();
    void StartPendingCommand();
    void ShutdownPages();
    void CloseWhenRunsHaveEnded();

    std::unique_ptr<CSerialComm> m_pSerial;
    SheetState m_state;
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
    bool m_bCommandPending = false;
    bool m_bClosing = false;
    bool m_bEndingSession = false;
    bool m_bIdleShotTaken = false;
    bool m_bTransferShotTaken = false;
};
